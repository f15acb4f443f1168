/*
 * Implements the three still-image writers and the jobs they create. Each writer keeps its
 * settings in a parameter list bound to the ini file, asks for a path in createOutputFile, and
 * returns a job whose save renders frames and passes them to saveImageFile. SingleImageSaveFile
 * renders only the frame at the scene cursor. SequentialFileSaveFile first needs prepareNames to
 * set the image type, padding width and name parts; its save then writes one file per output frame
 * and updates progress. Both jobs get the render format from renderFormat, so only PNG with
 * transparency asks for format 87.
 */
#include "plugin/image_file_save.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "media/image_service.h"
#include "platform/window/message_box.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/message_box.h"
#include "window/window_menu.h"

#include <cmath>
#include <cwctype>
#include <filesystem>

namespace Plugin {

namespace {

// Builds one dialog filter entry as the label, a NUL, the pattern, then two NULs, so the entry
// also ends the whole list on its own.
std::wstring filter(const wchar_t* label, const wchar_t* pattern) {
    return std::wstring(label) + L'\0' + pattern + L'\0' + L'\0';
}

// The list is pointed at the section and any earlier binding is released before a new one is made,
// so a second call rebinds instead of keeping two bindings. Without an IniFile singleton no
// binding is made.
void bind(System::Config::ParameterList& list, const char* section, std::unique_ptr<System::Config::Binding>& binding) {
    list.section = section;
    binding.reset();
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        binding = std::make_unique<System::Config::Binding>(list, *ini);
}

// Any nonzero transparent value selects the first label.
std::wstring pngText(int transparent) { return transparent ? L"PNGファイル(透過付き)" : L"PNGファイル(透過無し)"; }

// The translated label is followed by a colon and the number, so quality 90 ends in ":90".
std::wstring qualityText(int quality) {
    return Translate::dialogText(L"JPEG品質") + L":" + std::to_wstring(quality);
}

// The pixel format a frame is rendered in for the encoder.
int32_t renderFormat(bool jpeg, int transparent) { return !jpeg && transparent ? 87 : 88; }

} // namespace

// Uses the registered ImageService singleton when there is one; otherwise a service owned by `own`
// is created and lives only for this call.
void saveImageFile(const std::wstring& path, const Media::ImageBuffer& image, bool jpeg, int quality) {
    using Service = Media::ImageService;
    std::unique_ptr<Service> own;
    Service* service = System::Singleton<Service>::instance();
    if (!service) {
        own = std::make_unique<Service>();
        service = own.get();
    }
    // Format 87 is handed over as Pbgra32 and every other format as Bgr32.
    const Service::PixelFormat source = image.format == 87 ? Service::PixelFormat::Pbgra32 : Service::PixelFormat::Bgr32;
    // Quality is scaled to 0..1 (90 becomes 0.9f), and the option reaches the encoder only for
    // JPEG, so the quality passed for PNG has no effect.
    Service::EncoderOption option{L"ImageQuality", float(quality) / 100.0f};
    service->saveToFile(path.c_str(), image.data.data(), uint32_t(image.width), uint32_t(image.height), image.pitch, source,
                        jpeg ? Service::Container::Jpeg : Service::Container::Png, jpeg ? &option : nullptr);
}

// ---- PNG ---------------------------------------------------------------------------------------

PngFileSave::PngFileSave() {
    name = L"PNGファイル出力";
    fileFilter = filter(L"PNG File (*.png)", L"*.png");
    // FlagImage is set for the two single-image writers only; the sequence writer leaves it out.
    flags = FlagVideo | FlagSetting | FlagImage;
}

void PngFileSave::bindConfig(const char* section) { bind(settings_, section, binding_); }

// A cancelled file dialog returns null and nothing is exported.
std::shared_ptr<OutputFile> PngFileSave::createOutputFile() {
    std::wstring path;
    if (!chooseFile(path, true, true))
        return nullptr;
    return std::make_shared<SingleImageSaveFile>(path, false, transparent, 90);
}

void PngFileSave::showSetting() {
    Window::PopupMenu menu;
    // Each radio item writes transparent directly when chosen. The initial check follows the
    // current value, and any nonzero value checks the with-transparency item.
    auto with = menu.setRadioCheck(menu.insertItem(L"PNGファイル(透過付き)", [this] { transparent = 1; }));
    auto without = menu.setRadioCheck(menu.insertItem(L"PNGファイル(透過無し)", [this] { transparent = 0; }));
    (transparent ? with : without).check(true);
    menu.show();
}

std::wstring PngFileSave::getSettingText() { return Translate::dialogText(pngText(transparent)); }

// ---- JPEG --------------------------------------------------------------------------------------

JpgFileSave::JpgFileSave() {
    name = L"JPEGファイル出力";
    fileFilter = filter(L"JPEG File (*.jpg;*.jpeg)", L"*.jpg;*.jpeg");
    flags = FlagVideo | FlagSetting | FlagImage;
}

void JpgFileSave::bindConfig(const char* section) { bind(settings_, section, binding_); }

std::shared_ptr<OutputFile> JpgFileSave::createOutputFile() {
    std::wstring path;
    if (!chooseFile(path, true, true))
        return nullptr;
    // JPEG passes 0 for transparent, and renderFormat ignores it for JPEG in any case, so JPEG
    // frames always render as 88.
    return std::make_shared<SingleImageSaveFile>(path, true, 0, quality);
}

void JpgFileSave::showSetting() {
    Dialog::InputIntegerDialog dialog(name.c_str());
    auto* field = dialog.addInteger(L"JPEG品質", quality, 1, 100);
    // quality is replaced only when create returns true, so a cancelled dialog keeps the old
    // value.
    if (dialog.create(0, window))
        quality = field->value;
}

std::wstring JpgFileSave::getSettingText() { return qualityText(quality); }

// ---- numbered sequence -------------------------------------------------------------------------

SequentialFileSave::SequentialFileSave() {
    name = L"連番ファイル出力";
    fileFilter = filter(L"Imaeg File (*.png;*.jpg)", L"*.png;*.jpg");
    flags = FlagVideo | FlagSetting;
}

void SequentialFileSave::bindConfig(const char* section) { bind(settings_, section, binding_); }

std::shared_ptr<OutputFile> SequentialFileSave::createOutputFile() {
    std::wstring path;
    // Repeats until the user cancels (null) or picks a name that prepareNames accepts, so an
    // unsupported extension or a declined overwrite brings the file dialog back.
    for (;;) {
        if (!chooseFile(path, false, false))
            return nullptr;
        auto job = std::make_shared<SequentialFileSaveFile>(path, *this);
        if (job->prepareNames())
            return job;
    }
}

void SequentialFileSave::showSetting() {
    Dialog::DialogTemplate dialog;
    dialog.title = name.c_str();
    auto* alpha = dialog.addListBox(L"PNG透明色", transparent ? 1 : 0);
    alpha->addItem(L"なし");
    alpha->addItem(L"あり");
    auto* field = dialog.addInteger(L"JPEG品質", quality, 1, 100);
    if (!dialog.create(0, window))
        return;
    // List index 1 gives transparent 1, and any other selection gives 0. Nothing changes unless
    // create returned true.
    transparent = alpha->selected == 1 ? 1 : 0;
    quality = field->value;
}

std::wstring SequentialFileSave::getSettingText() {
    return Translate::dialogText(L"PNG透明色") + Translate::dialogText(transparent ? L"あり" : L"なし") + L" / " +
           qualityText(quality);
}

// ---- jobs --------------------------------------------------------------------------------------

SingleImageSaveFile::SingleImageSaveFile(std::wstring path, bool jpeg, int transparent, int quality)
    : OutputFile(std::move(path), false), jpeg_(jpeg), transparent_(transparent), quality_(quality) {}

SingleImageSaveFile::SingleImageSaveFile(std::wstring path, bool jpeg, int transparent, int quality,
                                         const OutputScene& scene, VideoOutputCache& videoCache,
                                         AudioOutputCache& audioCache, std::shared_ptr<OutputRenderer> renderer)
    : OutputFile(std::move(path), false, scene, videoCache, audioCache, std::move(renderer)), jpeg_(jpeg),
      transparent_(transparent), quality_(quality) {}

// On a failed render, failure is set, no file is written, and false is returned; the frame number
// in the message goes through clampFrame.
bool SingleImageSaveFile::save() {
    const int frame = scene_.cursorFrame;
    auto image = getVideoFrame(frame, renderFormat(jpeg_, transparent_), false);
    if (!image) {
        failure = "failed to render the frame.\nframe = " + std::to_string(clampFrame(frame));
        return false;
    }
    saveImageFile(path, *image, jpeg_, quality_);
    return true;
}

SequentialFileSaveFile::SequentialFileSaveFile(std::wstring path, const SequentialFileSave& settings)
    : OutputFile(std::move(path), true), settings_(settings) {
    // frameCount is read from the OutputFile base, which is fully constructed by this point.
    progressTotal = frameCount;
}

SequentialFileSaveFile::SequentialFileSaveFile(std::wstring path, const SequentialFileSave& settings,
                                               const OutputScene& scene, VideoOutputCache& videoCache,
                                               AudioOutputCache& audioCache, std::shared_ptr<OutputRenderer> renderer)
    : OutputFile(std::move(path), true, scene, videoCache, audioCache, std::move(renderer)), settings_(settings) {
    progressTotal = frameCount;
}

// The magnitude of i is zero-padded to digits characters, with a minus sign placed before the
// padded digits; wider numbers are not cut. With prefix D:/out/clip, suffix png and digits 3, i =
// 7 gives D:/out/clip007.png and i = -7 gives D:/out/clip-007.png.
std::wstring SequentialFileSaveFile::nameOf(int32_t i) const {
    std::wstring number = std::to_wstring(i < 0 ? -i : i);
    if (int(number.size()) < digits)
        number.insert(0, size_t(digits) - number.size(), L'0');
    return namePrefix + (i < 0 ? L"-" : L"") + number + L"." + nameSuffix;
}

bool SequentialFileSaveFile::prepareNames() {
    // The extension is compared with "png" and "jpg" exactly as getExtension returns it; any other
    // value shows a warning and returns false.
    const std::wstring extension = System::FileName::getExtension(path.c_str());
    if (extension == L"png")
        imageType = 1;
    else if (extension == L"jpg")
        imageType = 2;
    else {
        Dialog::showMessageBox(Translate::messageText(L"対応していないファイル拡張子です"), Dialog::Caption,
                               Platform::MB_OK | Platform::MB_ICONWARNING);
        return false;
    }
    // digits is the decimal width of frameCount. For 300 frames, log10 gives 2.47, so digits is 3
    // and the names run 000 to 299. For 1000 frames, digits is 4, although the last index 999
    // needs only 3. A frameCount of zero or below gives 1.
    digits = frameCount > 0 ? int(std::log10(double(frameCount))) + 1 : 1;
    const std::wstring full = System::FileName::expanded(path);
    const size_t slash = full.find_last_of(L'/');
    const size_t dot = full.find_last_of(L'.');
    // The dot counts only when it comes after the last slash, so D:/a.b/clip keeps the whole path
    // as the prefix with an empty suffix.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
        namePrefix = full.substr(0, dot);
        nameSuffix = full.substr(dot + 1);
    } else {
        namePrefix = full;
        nameSuffix.clear();
    }
    // Stops at the first name that already exists and returns the user's OK/Cancel answer. The
    // error_code overload treats an error as not existing. When abort is set the scan ends early
    // and true is returned.
    for (int32_t i = 0; i < frameCount && !abort; ++i) {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::path(nameOf(i)), error))
            continue;
        return Dialog::showMessageBox(Translate::messageText(L"同名のファイルが存在しています\n上書きしますか？"),
                                      Dialog::Caption,
                                      Platform::MB_OKCANCEL | Platform::MB_ICONWARNING | Platform::MB_DEFBUTTON2) ==
               Platform::IDOK;
    }
    return true;
}

// Before each render, progressFrame, progressTotal and currentName are updated. Frame startFrame +
// i is rendered under name i, so names always start at 0. A render failure sets failure and stops
// the loop, and files already written remain. progressFrame reaches frameCount only when the loop
// was not aborted.
bool SequentialFileSaveFile::save() {
    const bool jpeg = imageType == 2;
    for (int32_t i = 0; i < frameCount && !abort; ++i) {
        progressFrame = i;
        progressTotal = frameCount;
        currentName = nameOf(i);
        const int frame = startFrame + i;
        auto image = getVideoFrame(frame, renderFormat(jpeg, settings_.transparent), false);
        if (!image) {
            failure = "failed to render the frame.\nframe = " + std::to_string(frame);
            return false;
        }
        saveImageFile(currentName, *image, jpeg, settings_.quality);
    }
    if (!abort)
        progressFrame = frameCount;
    return true;
}

} // namespace Plugin
