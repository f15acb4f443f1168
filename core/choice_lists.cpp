/*
 * Holds the fixed choice tables that settings offer, each built once as a function-local static on
 * its first call and returned by reference, so every caller shares one table for the rest of the
 * run. Each System::Table entry pairs an integer key with a wide-string label. Keys run from 0
 * upward without gaps in all tables but the orientation one.
 */
#include "core/choice_lists.h"

namespace System::Table {

// Keys run 0 to 12 in listed order, so here each key equals its position.
const ChoiceList& blendModeChoices() {
    static const ChoiceList list{
        {0, L"通常"},         {1, L"加算"},     {2, L"減算"},     {3, L"乗算"}, {4, L"スクリーン"},
        {5, L"オーバーレイ"}, {6, L"比較(明)"}, {7, L"比較(暗)"}, {8, L"輝度"}, {9, L"色差"},
        {10, L"陰影"},        {11, L"明暗"},    {12, L"差分"},
    };
    return list;
}

const ChoiceList& imageCompositeChoices() {
    static const ChoiceList list{
        {0, L"前方から合成"},
        {1, L"後方から合成"},
        {2, L"色情報を上書き"},
        {3, L"輝度をアルファ値として上書き"},
        {4, L"輝度をアルファ値として乗算"},
    };
    return list;
}

const ChoiceList& textDecorationChoices() {
    static const ChoiceList list{
        {0, L"標準文字"},       {1, L"影付き文字"},     {2, L"影付き文字(薄)"}, {3, L"縁取り文字"},
        {4, L"縁取り文字(細)"}, {5, L"縁取り文字(太)"}, {6, L"縁取り文字(角)"},
    };
    return list;
}

// Keys 0 to 17. The composite bench sets key 4 on its text object, and its comment there calls
// that centred on its point.
const ChoiceList& textAlignmentChoices() {
    static const ChoiceList list{
        {0, L"左寄せ[上]"},     {1, L"中央揃え[上]"},   {2, L"右寄せ[上]"},     {3, L"左寄せ[中]"},
        {4, L"中央揃え[中]"},   {5, L"右寄せ[中]"},     {6, L"左寄せ[下]"},     {7, L"中央揃え[下]"},
        {8, L"右寄せ[下]"},     {9, L"縦書 上寄[右]"},  {10, L"縦書 中央[右]"}, {11, L"縦書 下寄[右]"},
        {12, L"縦書 上寄[中]"}, {13, L"縦書 中央[中]"}, {14, L"縦書 下寄[中]"}, {15, L"縦書 上寄[左]"},
        {16, L"縦書 中央[左]"}, {17, L"縦書 下寄[左]"},
    };
    return list;
}

const ChoiceList& flashModeChoices() {
    static const ChoiceList list{{0, L"前方に合成"}, {1, L"後方に合成"}, {2, L"光成分のみ"}};
    return list;
}

const ChoiceList& glowShapeChoices() {
    static const ChoiceList list{
        {0, L"通常"},         {1, L"クロス(4本)"},  {2, L"クロス(6本)"}, {3, L"クロス(8本)"},
        {4, L"クロス(10本)"}, {5, L"クロス(12本)"}, {6, L"ライン"},
    };
    return list;
}

const ChoiceList& luminanceKeyChoices() {
    static const ChoiceList list{
        {0, L"暗い部分を透過"},           {1, L"明るい部分を透過"}, {2, L"明暗部分を透過"},
        {3, L"明暗部分を透過(補間無し)"}, {4, L"基準部分を透過"},   {5, L"基準部分を透過(補間無し)"},
    };
    return list;
}

const ChoiceList& displacementKindChoices() {
    static const ChoiceList list{{0, L"移動変形"}, {1, L"拡大変形"}, {2, L"回転変形"}};
    return list;
}

const ChoiceList& noiseCompositionChoices() {
    static const ChoiceList list{{0, L"アルファ値と乗算"}, {1, L"明るさと乗算"}};
    return list;
}

// The labels Type1 to Type6 sit on keys 0 to 5, one below the number in each label.
const ChoiceList& noiseTypeChoices() {
    static const ChoiceList list{
        {0, L"Type1"}, {1, L"Type2"}, {2, L"Type3"}, {3, L"Type4"}, {4, L"Type5"}, {5, L"Type6"},
    };
    return list;
}

const ChoiceList& colorShiftChoices() {
    static const ChoiceList list{
        {0, L"赤緑A"}, {1, L"赤青A"}, {2, L"緑青A"}, {3, L"赤緑B"}, {4, L"赤青B"}, {5, L"緑青B"},
    };
    return list;
}

const ChoiceList& gradationShapeChoices() {
    static const ChoiceList list{{0, L"線形"}, {1, L"円形"}, {2, L"矩形"}, {3, L"凸形"}};
    return list;
}

const ChoiceList& deinterlaceChoices() {
    static const ChoiceList list{{0, L"奇数"}, {1, L"偶数"}, {2, L"二重化"}};
    return list;
}

// Only keys 0 and 3 exist, so indexing by key fails here: key 3 sits at position 1, and position 3
// is past the end of this two-entry list.
const ChoiceList& objectOrientationChoices() {
    static const ChoiceList list{{0, L"標準"}, {3, L"カメラの方を向く"}};
    return list;
}

} // namespace System::Table

namespace Effect {

// Unlike the tables above, this returns a non-const reference, so any caller can change entries or
// their order, and every later caller sees that change. Each entry's middle member starts empty.
std::vector<SceneChangeDefine>& sceneChangeList() {
    static std::vector<SceneChangeDefine> list{
        {L"クロスフェード", {}, 0},  {L"暗転", {}, 0},     {L"ホワイトアウト", {}, 0}, {L"スライス", {}, 37},
        {L"ランダムライン", {}, 36}, {L"スライド", {}, 3}, {L"押し出し", {}, 33},      {L"スワップ", {}, 33},
        {L"縮小回転", {}, 1},        {L"回転", {}, 33},    {L"キューブ回転", {}, 33},  {L"放射ブラー", {}, 0},
        {L"ぼかし", {}, 0},
    };
    return list;
}

} // namespace Effect
