// obj.setfont, obj.getoption and obj.setoption on the render context of a filter script.

#include "effects/object/camera_control.h"
#include "tests/script/script_fixture.h"

namespace {

using namespace ScriptTest;

class ScriptOptions : public ScriptFixture {
protected:
    // A filter of the object running code; returns what mes left.
    std::wstring run(const std::string& code) {
        auto effect = makeEffect(code);
        // The effect is added to the object's filter list only for this run and removed
        // afterwards, so each call starts from the same object; the message is read before the
        // pop.
        object->effects.push_back(effect);
        std::wstring message = runMessage(*effect);
        object->effects.pop_back();
        return message;
    }
    // The error text of a failing call (the chunk prefix cut).
    std::wstring failure(const std::string& call) {
        // pcall keeps the run alive when the call raises, and tostring(e) makes mes print the
        // error text, or "nil" when the call succeeds.
        std::wstring text = run("local ok, e = pcall(function() return " + call + " end) mes(tostring(e))");
        // Cutting at the last ": " drops the chunk name and line prefix; text without one is
        // returned whole.
        size_t colon = text.rfind(L": ");
        return colon == std::wstring::npos ? text : text.substr(colon + 2);
    }
};

TEST_P(ScriptOptions, SetFontTakesValuesOnlyAfterAllBeforeThem) {
    // Colours are 0xRRGGBB scaled to 0..1: 0xff0000 gives color[0] = 1 and color[2] = 0, and
    // 0x0000ff gives color2[2] = 1, with color2[3] = 1 as the full alpha.
    run("obj.setfont('Serif', 30, 3, 0xff0000, 0x0000ff)");
    // font refers to the shared state, so the checks after the second run read the values that run
    // left.
    const Plugin::ScriptFontState& font = Plugin::scriptFontState();
    EXPECT_EQ(font.name, L"Serif");
    EXPECT_EQ(font.size, 30);
    EXPECT_EQ(font.type, 3);
    EXPECT_EQ(font.color[0], 1);
    EXPECT_EQ(font.color[2], 0);
    EXPECT_EQ(font.color2[2], 1);
    EXPECT_EQ(font.color2[3], 1);
    // Each run starts from the defaults; a name alone keeps the rest, a size without name is not taken.
    run("setfont('Mono') obj.setfont(nil, 99)");
    EXPECT_EQ(font.name, L"Mono");
    // Size 40, type 0 and color[2] = 1 are the default values that the second run starts from.
    EXPECT_EQ(font.size, 40);
    EXPECT_EQ(font.type, 0);
    EXPECT_EQ(font.color[2], 1);
}

TEST_P(ScriptOptions, GetOptionAnswersAboutTheObjectAndTheChain) {
    const struct {
        const char* code;
        const wchar_t* expected;
    } cases[] = {
        {"mes(obj.getoption('section_num'))", L"1"},
        {"mes(tostring(obj.getoption('multi_object')))", L"false"},
        {"mes(tostring(obj.getoption('camera_mode')))", L"false"},
        {"mes(tostring(obj.getoption('gui')))", L"false"},
        {"mes(obj.getoption('script_name'))", L"テスト"},
        {"mes('[' .. obj.getoption('script_name', 1) .. ']')", L"[]"},
        {"mes('[' .. obj.getoption('script_name', -1, true) .. ']')", L"[]"},
        {"--track0:X,0,100,5\nmes(obj.getoption('track_mode', 0))", L"0"},
    };
    // Each case is a full run whose mes output must match exactly; SCOPED_TRACE names the failing
    // code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.expected);
    }
    // With num set to 3, the same query now answers true, which shows multi_object follows
    // context.num.
    context.num = 3;
    EXPECT_EQ(run("mes(tostring(obj.getoption('multi_object')))"), L"true");
    EXPECT_EQ(failure("obj.getoption('track_mode', 'nothing')"), L"invalid track name");
    EXPECT_EQ(failure("obj.getoption('camera_param')"), L"no camera control");
    EXPECT_EQ(failure("obj.getoption('what')"), L"invalid get option name");
}

TEST_P(ScriptOptions, SetOptionChangesTheContext) {
    const struct {
        const char* code;
        int32_t blend;
    } blends[] = {{"99", 23}, {"-5", 0}, {"'screen'", 4}, {"'alpha_sub'", 23}, {"2.7", 2}};
    for (const auto& b : blends) {
        SCOPED_TRACE(b.code);
        // Resetting to 7 before each case means a set that did nothing would show up as 7, not as
        // the previous case's value.
        context.outputView.blend = 7;
        run(std::string("obj.setoption('blend', ") + b.code + ")");
        EXPECT_EQ(context.outputView.blend, b.blend);
    }
    EXPECT_EQ(failure("obj.setoption('blend', 'foo')"), L"invalid blend type");
    // The value 1 turns culling on, 3 is stored as orientation, and 'fixed_size' sets
    // context.fixedSize.
    run("obj.setoption('culling', 1) obj.setoption('billboard', 3) obj.setoption('focus_mode', 'fixed_size')");
    EXPECT_TRUE(context.outputView.culling);
    EXPECT_EQ(context.outputView.orientation, 3);
    EXPECT_TRUE(context.fixedSize);
    EXPECT_EQ(failure("obj.setoption('drawtarget', 'elsewhere')"), L"invalid drawtarget type");
    EXPECT_EQ(failure("obj.setoption('camera_param', {})"), L"no camera control");
    // Clearing the log lets the check below count only this run's lines.
    log.lines.clear();
    // An unknown option name does not raise: the script goes on, and it gives one SCRIPT log line,
    // while 'antialias' is accepted silently.
    run("obj.setoption('antialias', 1) obj.setoption('bogus', 1)");
    ASSERT_EQ(log.ofType("SCRIPT").size(), 1u);
    EXPECT_EQ(log.ofType("SCRIPT")[0].text, "invalid set option name=bogus");
}

TEST_P(ScriptOptions, CameraParametersGoThroughTheCameraRecord) {
    auto cameraObject = std::make_shared<Edit::Object>(nullptr, 0, 0, 100);
    auto camera = std::make_shared<Effect::CameraControl>();
    cameraObject->effects.push_back(camera);
    context.outputView.cameraObject = cameraObject;
    camera->camera.up = {0, 1, 0, 0};
    EXPECT_EQ(run("local c = obj.getoption('camera_param') mes(c.z .. ',' .. c.d .. ',' .. c.uy)"), L"-1024,1024,-1");
    // Only x given: the other ten become 0 (the up vector negated).
    run("obj.setoption('camera_param', {x = 5, uy = 1})");
    EXPECT_EQ(camera->camera.eye[0], 5);
    EXPECT_EQ(camera->camera.eye[2], 0);
    EXPECT_EQ(camera->camera.focalLength, 0);
    EXPECT_EQ(camera->camera.up[1], -1);
    EXPECT_EQ(camera->camera.tilt, 0);
    EXPECT_EQ(run("mes(tostring(obj.getoption('camera_mode')))"), L"true");
    context.outputView.cameraObject.reset();
}

INSTANTIATE_TEST_SUITE_P(Engines, ScriptOptions, ::testing::ValuesIn(Engines), engineName);

} // namespace
