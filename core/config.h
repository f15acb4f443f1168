#pragma once
// Settings declared where they are used. An owner embeds a ParameterList naming its ini section, then
// for each setting a member and a parameter binding the member to a key with a default, then a
// Binding that loads the list from an ini document when constructed and saves it back when destroyed:
//
//     System::Config::ParameterList list_{"Undo"};
//     int maxStep_;
//     System::Config::Int maxStepParameter_{list_, "MaxStep", maxStep_, 100};
//     System::Config::Binding binding_{list_, settingsIni};
//
// Members are destroyed in reverse order, so the save runs while the bound members are alive. Values
// that are missing or do not read fall back to the defaults without a message; numbers are written and
// read independently of the process locale. Not synchronised: the owner's thread uses them.

#include <string>
#include <vector>

namespace System {
class IniFile;
}

namespace System::Config {

class ParameterList;

// One setting. Parameters are members of their owner and never deleted through this base.
class Parameter {
public:
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    // Sets the bound member from the text of the ini value.
    virtual void load(const std::string& text) = 0;
    // Writes the bound member into the text of the ini value.
    virtual void save(std::string& text) = 0;
    // Sets the bound member to the default.
    virtual void reset() = 0;

    const char* key; // a literal owned by the code

protected:
    // Appends this parameter to list; the member is not touched until the list loads.
    Parameter(ParameterList& list, const char* key);
    ~Parameter() = default;
};

template <typename T>
struct Value {
    T* target;
    T defaultValue;
};

// Text read as std::stoi(text, nullptr, 10) reads it; unreadable gives the default.
class Int : public Parameter, public Value<int> {
public:
    Int(ParameterList& list, const char* key, int& member, int defaultValue);
    void load(const std::string& text) override;
    void save(std::string& text) override;
    void reset() override;
};

// Text read as std::stof reads it in the C locale; written with "%f" (six decimals) in the C locale.
class Float : public Parameter, public Value<float> {
public:
    Float(ParameterList& list, const char* key, float& member, float defaultValue);
    void load(const std::string& text) override;
    void save(std::string& text) override;
    void reset() override;
};

// UTF-8 text; an empty text loads an empty string (only a missing key gives the default).
class String : public Parameter, public Value<std::wstring> {
public:
    String(ParameterList& list, const char* key, std::wstring& member, std::wstring defaultValue);
    void load(const std::string& text) override;
    void save(std::string& text) override;
    void reset() override;
};

class ParameterList {
public:
    // A null section makes load and save do nothing.
    explicit ParameterList(const char* section) : section(section) {}
    ParameterList(const ParameterList&) = delete;
    ParameterList& operator=(const ParameterList&) = delete;

    // A missing section resets every parameter; otherwise each present key loads and each missing one
    // resets; a standard exception while handling one parameter resets it and goes on.
    void load(IniFile& document);
    // Writes every parameter into the section (created when missing), replacing only the value text of
    // existing keys; new values have no file or line. A value the file cannot hold (IniFile::
    // unwritableReason) is not written: a WARN line names it and the key keeps its stored text.
    void save(IniFile& document);

    const char* section;
    std::vector<Parameter*> parameters; // in construction order
};

// Loads the list when constructed and saves it into the same document when destroyed. The document
// must outlive the binding.
class Binding {
public:
    Binding(ParameterList& list, IniFile& document);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    IniFile& document() const { return document_; }
    // Writes the list now (the destructor writes again).
    void save();

private:
    ParameterList& list_;
    IniFile& document_;
};

} // namespace System::Config
