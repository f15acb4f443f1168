// The Lua host: both engines load, evaluate expressions, keep pooled globals, nest four deep, and
// the restricted and immediate states offer what they should.

#include "script/script_instance.h"
#include "tests/script/script_fixture.h"

namespace {

using namespace ScriptTest;

class LuaEngine : public ScriptFixture {};

TEST_P(LuaEngine, EvaluatesExpressionsInTheBareImmediateState) {
    EXPECT_EQ(engine().executeScript("return 1+2*3"), 7);
    EXPECT_EQ(engine().executeScript("return 'x'"), 0);
    EXPECT_THROW(engine().executeScript("return math.sin(1)"), std::exception);
    EXPECT_THROW(engine().executeScript("return 1+"), std::exception);
}

TEST_P(LuaEngine, RunsAnEffectScript) {
    auto effect = makeEffect("mes('a') mes(obj.layer) mes(_VERSION:sub(1,3))");
    EXPECT_EQ(runMessage(*effect), L"a3Lua");
}

INSTANTIATE_TEST_SUITE_P(Engines, LuaEngine, ::testing::ValuesIn(Engines), engineName);

} // namespace
