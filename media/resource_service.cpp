/*
 * Builds the shared resource service, reads the dialog fonts from the style settings, and hands
 * out the live singleton. Get throws when no instance exists, where TransitionResource instead
 * reads the same singleton lookup and treats null as "no list".
 */
#include "media/resource_service.h"

#include "core/exception.h"
#include "core/ini_file.h"
#include "core/text.h"
#include "media/style_config.h"

namespace Resource {

GdiFontList::GdiFontList() {
    System::IniFile::VALUE value;
    value.text = System::toUtf8(Media::StyleConfig::readText("Font", "Control"));
    // "12,Arial" splits into a size part and a family part; text with no comma leaves one part,
    // and the style's default family is used.
    std::vector<System::IniFile::VALUE> parts = value.split(",");
    float size = parts[0].toFloat();
    std::wstring family = parts.size() >= 2 ? parts[1].toString() : Media::StyleConfig::defaultFamily();
    normal.setFamilies({QString::fromStdWString(family)});
    // The float is truncated and raised to at least 1, so 12.7 gives 12 pixels and -3.5 gives 1.
    normal.setPixelSize(std::max(1, static_cast<int>(size)));
    normal.setWeight(QFont::Normal);
    // The bold font copies the family and size of the normal one, so the two differ only in
    // weight.
    bold = normal;
    bold.setWeight(QFont::Bold);
}

ResourceService::ResourceService() : figurePaths(createBuiltinPaths()) {
    // The lists point into figurePaths of this same service, so they are filled last.
    figures.load(figurePaths, L"%Figure%");
    transitions.load(figurePaths, L"%Transition%");
}

ResourceService::~ResourceService() = default;

ResourceService& ResourceService::Get() {
    ResourceService* service = System::Singleton<ResourceService>::instance();
    if (!service)
        throw System::makeException("Resource::ResourceService::Get", "singleton instance not created.");
    return *service;
}

} // namespace Resource
