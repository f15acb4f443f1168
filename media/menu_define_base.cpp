/*
 * Builds a menu entry's section name from kind, "." and the UTF-8 name, and registers the label,
 * order and hide fields as parameters of that section. With a settings document they are bound to
 * it; without one they are reset to their defaults. saveSettings writes through the binding, and
 * does nothing when there is no binding.
 */
#include "media/menu_define_base.h"

#include "core/exception.h"
#include "core/text.h"

namespace Menu {

// The initializers rely on declaration order: sectionName_ is built before list_ takes its c_str,
// and the public fields come before the parameters that refer to them. this->order names the
// field, because the argument of the same name hides it.
MenuDefineBase::MenuDefineBase(const char* kind, const wchar_t* name, int order, const wchar_t* defaultLabel,
                               bool visible, System::IniFile* settings)
    : sectionName_(std::string(kind) + "." + System::toUtf8(name)), list_(sectionName_.c_str()),
      labelParameter_(list_, "label", label, defaultLabel ? defaultLabel : L""),
      orderParameter_(list_, "order", this->order, order), hideParameter_(list_, "hide", hide, visible ? 0 : 1) {
    // A line feed cannot stand in a section name: the settings file would refuse to be written at all.
    if (sectionName_.find('\n') != std::string::npos)
        throw System::makeExceptionFormat("Menu::MenuDefineBase::MenuDefineBase", "invalid menu define name.", L"%ls",
                                          name);
    if (settings) {
        binding_ = std::make_unique<System::Config::Binding>(list_, *settings);
    } else {
        // Without a document, each parameter is put back to the default it was constructed with.
        for (auto* parameter : list_.parameters)
            parameter->reset();
    }
}

// binding_ is declared last, so it is destroyed first, while the parameters and list_ it refers to
// still exist.
MenuDefineBase::~MenuDefineBase() = default;

void MenuDefineBase::saveSettings() {
    if (binding_)
        binding_->save();
}

} // namespace Menu
