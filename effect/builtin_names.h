/*
 * Declares the 84 registry names of the built-in effects as wide-string arrays, in the same
 * sequence as the rows of builtinEffectTable, from MovieLoad at order 9 to FilterObject at order
 * 92. Each table row stores one of these pointers as its name, and each row that carries a class
 * passes that same pointer to builtinClass. Because the arrays are inline constexpr, every
 * translation unit that includes this header refers to the same object, so builtinClass can settle
 * a match on address before falling back to wcscmp.
 */
#pragma once
// The registry names of the built-in effects, one constant per class. Each built-in class takes its
// name from here: each is one array in the whole program, so the identity tests (which compare name
// pointers) see one pointer per name.

namespace Effect::BuiltinName {

// MovieLoad through BeforeObjectLoad name the ten input rows, orders 9 to 18, and none of those
// rows has a registration function in the table.
inline constexpr wchar_t MovieLoad[] = L"動画ファイル";
inline constexpr wchar_t ImageLoad[] = L"画像ファイル";
inline constexpr wchar_t AudioLoad[] = L"音声ファイル";
inline constexpr wchar_t ModelLoad[] = L"モデルファイル";
inline constexpr wchar_t TextInput[] = L"テキスト";
inline constexpr wchar_t FigureLoad[] = L"図形";
inline constexpr wchar_t SceneLoad[] = L"シーン";
// FrameLoad is also what frameBufferInputName returns, so that function and the table row share
// one pointer.
inline constexpr wchar_t FrameLoad[] = L"フレームバッファ";
inline constexpr wchar_t AudioBufferLoad[] = L"オーディオバッファ";
inline constexpr wchar_t BeforeObjectLoad[] = L"直前オブジェクト";
// VideoOutput through ParticleOutput name the five output rows, orders 19 to 23, and each of those
// rows gets its registration through builtinClass.
inline constexpr wchar_t VideoOutput[] = L"標準描画";
inline constexpr wchar_t AudioOutput[] = L"音声再生";
inline constexpr wchar_t MovieOutput[] = L"映像再生";
inline constexpr wchar_t SimpleOutput[] = L"基本出力";
inline constexpr wchar_t ParticleOutput[] = L"パーティクル出力";
// PartEffect through TimeControl name the control rows 24 to 28; among them only CameraControl has
// a registration.
inline constexpr wchar_t PartEffect[] = L"部分フィルタ";
inline constexpr wchar_t GroupControl[] = L"グループ制御";
inline constexpr wchar_t GroupAudioControl[] = L"グループ制御(音声)";
inline constexpr wchar_t CameraControl[] = L"カメラ制御";
inline constexpr wchar_t TimeControl[] = L"時間制御(オブジェクト)";
// WaveImageInput is an input-kind row even though it sits at order 29, after the control rows.
inline constexpr wchar_t WaveImageInput[] = L"音声波形表示";
// ColorFilter opens order 30, and from here on the rows are filter-kind except SceneChange at 75
// and FilterObject at 92, which are control-kind; the sequence follows the table's category
// groups.
inline constexpr wchar_t ColorFilter[] = L"色調補正";
inline constexpr wchar_t GradationFilter[] = L"グラデーション";
inline constexpr wchar_t MonochromeFilter[] = L"単色化";
inline constexpr wchar_t ColorChangeFilter[] = L"特定色域変換";
inline constexpr wchar_t ExpandedColorFilter[] = L"拡張色設定";
inline constexpr wchar_t ClipFilter[] = L"クリッピング";
inline constexpr wchar_t LineClipFilter[] = L"斜めクリッピング";
inline constexpr wchar_t AngleClipFilter[] = L"扇クリッピング";
inline constexpr wchar_t MaskFilter[] = L"マスク";
inline constexpr wchar_t BokashiFilter[] = L"ぼかし";
inline constexpr wchar_t BokehFilter[] = L"レンズブラー";
inline constexpr wchar_t BlurFilter[] = L"放射ブラー";
inline constexpr wchar_t BlurDirectionFilter[] = L"方向ブラー";
inline constexpr wchar_t MotionBlurFilter[] = L"モーションブラー";
inline constexpr wchar_t BorderBlurFilter[] = L"境界ぼかし";
inline constexpr wchar_t GlowFilter[] = L"グロー";
inline constexpr wchar_t BloomFilter[] = L"発光";
inline constexpr wchar_t FlashFilter[] = L"閃光";
inline constexpr wchar_t DiffusionFilter[] = L"拡散光";
inline constexpr wchar_t LightFilter[] = L"ライト";
inline constexpr wchar_t ColorShiftFilter[] = L"色ずれ";
inline constexpr wchar_t BorderFilter[] = L"縁取り";
inline constexpr wchar_t FrameLineFilter[] = L"枠線";
inline constexpr wchar_t DropShadowFilter[] = L"ドロップシャドウ";
inline constexpr wchar_t BevelFilter[] = L"凸エッジ";
inline constexpr wchar_t ChromaKeyFilter[] = L"クロマキー";
inline constexpr wchar_t LuminanceKeyFilter[] = L"ルミナンスキー";
inline constexpr wchar_t ColorKeyFilter[] = L"カラーキー";
inline constexpr wchar_t EdgeFilter[] = L"エッジ抽出";
inline constexpr wchar_t RippleFilter[] = L"波紋";
inline constexpr wchar_t RasterFilter[] = L"ラスター";
inline constexpr wchar_t PolarFilter[] = L"極座標変換";
inline constexpr wchar_t DisplacementFilter[] = L"ディスプレイスメントマップ";
inline constexpr wchar_t ResizeFilter[] = L"リサイズ";
inline constexpr wchar_t ImageComposite[] = L"画像合成";
inline constexpr wchar_t ShapeFilter[] = L"シャープ";
inline constexpr wchar_t NoiseReductionFilter[] = L"ノイズ除去";
inline constexpr wchar_t DeinterlaceFilter[] = L"インターレース解除";
inline constexpr wchar_t NoiseFilter[] = L"ノイズ";
inline constexpr wchar_t MosaicFilter[] = L"モザイク";
inline constexpr wchar_t TempDraw[] = L"オフスクリーン描画";
inline constexpr wchar_t ImageLoop[] = L"画像ループ";
inline constexpr wchar_t ObjectDivide[] = L"オブジェクト分割";
inline constexpr wchar_t FadeFilter[] = L"フェード";
inline constexpr wchar_t WipeFilter[] = L"ワイプ";
inline constexpr wchar_t SceneChange[] = L"シーンチェンジ";
inline constexpr wchar_t QuakeFilter[] = L"振動";
inline constexpr wchar_t ScriptEdit[] = L"スクリプト制御";
// CameraLight, CameraLightAmbient and CameraLightBloom name rows 78 to 80, the only rows whose
// media and menu media values are both 4.
inline constexpr wchar_t CameraLight[] = L"並行光源(カメラ制御)";
inline constexpr wchar_t CameraLightAmbient[] = L"環境光(カメラ制御)";
inline constexpr wchar_t CameraLightBloom[] = L"ライトブルーム(カメラ制御)";
inline constexpr wchar_t MaterialSetting[] = L"材質設定(カメラ制御)";
inline constexpr wchar_t CameraOption[] = L"カメラ制御オプション";
// BasicMove through BasicInvert name rows 83 to 88, and each of those rows is registered through
// builtinClass.
inline constexpr wchar_t BasicMove[] = L"座標";
inline constexpr wchar_t BasicScale[] = L"拡大率";
inline constexpr wchar_t BasicAlpha[] = L"透明度";
inline constexpr wchar_t BasicAngle[] = L"回転";
inline constexpr wchar_t BasicExpand[] = L"領域拡張";
inline constexpr wchar_t BasicInvert[] = L"反転";
// The three audio names belong to rows 89 to 91, which have no registration function.
inline constexpr wchar_t AudioFadeFilter[] = L"音量フェード";
inline constexpr wchar_t AudioMonoFilter[] = L"モノラル化";
inline constexpr wchar_t AudioVolume[] = L"音量調整";
// FilterObject is the last row, order 92: a control-kind row with no registration.
inline constexpr wchar_t FilterObject[] = L"フィルタオブジェクト";

} // namespace Effect::BuiltinName
