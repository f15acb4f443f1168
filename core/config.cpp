/*
 * Implements the settings parameters and their list. Each parameter appends itself to its list
 * when constructed, and the list walks them in that order. load sets each bound member from its
 * section value or resets it, and save writes each member's text back. Binding ties the two calls
 * to its own lifetime.
 */
#include "core/config.h"

#include "core/ini_file.h"
#include "core/log.h"
#include "core/text.h"

#include <exception>

namespace System::Config {

Parameter::Parameter(ParameterList& list, const char* key) : key(key) { list.parameters.push_back(this); }

Int::Int(ParameterList& list, const char* key, int& member, int defaultValue)
    : Parameter(list, key), Value<int>{&member, defaultValue} {}

void Int::load(const std::string& text) { *target = parseInt(text).value_or(defaultValue); }
void Int::save(std::string& text) { text = formatInt(*target); }
void Int::reset() { *target = defaultValue; }

Float::Float(ParameterList& list, const char* key, float& member, float defaultValue)
    : Parameter(list, key), Value<float>{&member, defaultValue} {}

void Float::load(const std::string& text) { *target = parseFloat(text).value_or(defaultValue); }
// Six decimals can lose precision, so a reloaded value may differ slightly; e.g. 0.1234567 is
// written as 0.123457.
void Float::save(std::string& text) { text = formatFixed6(*target); }
void Float::reset() { *target = defaultValue; }

String::String(ParameterList& list, const char* key, std::wstring& member, std::wstring defaultValue)
    : Parameter(list, key), Value<std::wstring>{&member, std::move(defaultValue)} {}

void String::load(const std::string& text) { *target = toWide(text); }
void String::save(std::string& text) { text = toUtf8(*target); }
void String::reset() { *target = defaultValue; }

void ParameterList::load(IniFile& document) {
    // With a null section, the bound members keep whatever they hold and are not even reset to
    // their defaults.
    if (!section)
        return;
    if (!document.hasSection(section)) {
        for (Parameter* parameter : parameters)
            parameter->reset();
        return;
    }
    IniFile::Section& values = document.accessSection(section);
    for (Parameter* parameter : parameters) {
        // The try is per parameter, so a value that fails to convert resets only that parameter
        // and the loop goes on with the next.
        try {
            if (const IniFile::VALUE* value = values.find(parameter->key))
                parameter->load(value->text);
            else
                parameter->reset();
        } catch (const std::exception&) {
            parameter->reset();
        }
    }
}

void ParameterList::save(IniFile& document) {
    if (!section)
        return;
    // The section is created even when every value is then refused, so it exists in the document
    // after any save with a section.
    IniFile::Section& values = document.accessSection(section);
    for (Parameter* parameter : parameters) {
        std::string text;
        parameter->save(text);
        // A value the file cannot hold (a line feed in a text) is refused here, so the rest of the
        // settings file is still written; the document keeps what it had for this key.
        if (const char* reason = IniFile::unwritableReason(parameter->key, text)) {
            Log::warn("System::Config::ParameterList::save", "setting not written. section=%s key=%s (%s)", section,
                      parameter->key, reason);
            continue;
        }
        // Only the text is set, so an existing value keeps the rest of what the document holds for
        // it.
        values.access(parameter->key, nullptr).text = std::move(text);
    }
}

Binding::Binding(ParameterList& list, IniFile& document) : list_(list), document_(document) {
    // Loading in the constructor sets every bound member before the owner's later members or body
    // read them; the parameters must therefore be declared above the binding.
    list_.load(document_);
}

Binding::~Binding() {
    try {
        list_.save(document_);
    } catch (...) {
        // Only memory can fail here; losing the write-back beats ending the program in a destructor.
    }
}

void Binding::save() { list_.save(document_); }

} // namespace System::Config
