// SPDX-License-Identifier: Apache-2.0
// Texts shared by the settings tool's tests.
#ifndef KELPRA_TESTING_SETTINGS_TEXTS_H_
#define KELPRA_TESTING_SETTINGS_TEXTS_H_

#include <map>
#include <string>
#include <utility>

namespace zt::testing {

/// The program name that the settings tool's tests run it by.
inline constexpr char kSettingsProgram[] = "ztsettings_kv350e";

/// The identifier of the custom label format "Shelf" that tests add.
inline constexpr char kShelfId[] = "ZtL051D046A1B2C";

/// A function file that allows a little of everything and records the
/// custom label format "New Label Format".
inline constexpr char kExampleFuncFile[] =
    "#settings that this model allows\n"
    "[SelectionItem]\n"
    "Copies={\"1~999\"}\n"
    "CutLabel={\"1~99\"}\n"
    "CutAtEnd={OFF,ON}\n"
    "Trimtape={OFF,ON}\n"
    "Compress={OFF,ON}\n"
    "Brightness={\"-2~2\"}\n"
    "Contrast={\"-2~2\"}\n"
    "Halftone={ERROR,BINARY,DITHER}\n"
    "MirrorPrinting={OFF,ON}\n"
    "Quality={SPEED,QUALITY}\n"
    "Resolution={300}\n"
    "Feed={\"0~127\"}\n"
    "MediaSize={17x54,17x87,29x90,62x29,62x100,12Dia,29X1,62X1}\n"
    "Collate={OFF,ON}\n"
    "\n"
    "[CustomTape]\n"
    "ZtL101D046A1B2C/New Label Format\n";

/// The full usage listing's option lines, from "-cutend" to the values of
/// "-collate"; the custom label formats and the "-rcfile" lines follow.
inline constexpr char kUsageOptionLines[] =
    " -cutend : CutAtEnd\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -trimtape : Trimtape\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -compress : Compress\n"
    "   OFF       : Immediately after starting to receive data.\n"
    "   ON        : After one page of data is received\n"
    " -brit  : Brightness\n"
    "   numerical value\n"
    " -cont  : Contrast\n"
    "   numerical value\n"
    " -half  : Halftone\n"
    "   ERROR     : Error Diffusion\n"
    "   BINARY    : Binary\n"
    "   DITHER    : Dither\n"
    " -mirro : MirrorPrinting\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n"
    " -quality : Quality\n"
    "   SPEED     : Give priority to print speed\n"
    "   QUALITY   : Give priority to print quality\n"
    " -reso  : Resolution\n"
    "   300       : Normal(300 x 300 dpi)\n"
    " -feed  : Feed\n"
    "   numerical value\n"
    " -media : MediaSize\n"
    "   17x54     : 17mmx54mm\n"
    "   17x87     : 17mmx87mm\n"
    "   23x23     : 23mmx23mm\n"
    "   29x42     : 29mmx42mm\n"
    "   29x90     : 29mmx90mm\n"
    "   38x90     : 38mmx90mm\n"
    "   39x48     : 39mmx48mm\n"
    "   52x29     : 52mmx29mm\n"
    "   54x29     : 54mmx29mm\n"
    "   60x86     : 60mmx86mm\n"
    "   62x29     : 62mmx29mm\n"
    "   62x100    : 62mmx100mm\n"
    "   12Dia     : 12mmDia\n"
    "   24Dia     : 24mmDia\n"
    "   58Dia     : 58mmDia\n"
    "   12X1      : 12mm\n"
    "   29X1      : 29mm\n"
    "   38X1      : 38mm\n"
    "   50X1      : 50mm\n"
    "   54X1      : 54mm\n"
    "   62X1      : 62mm\n"
    "   12X2      : 12mmx2\n"
    "   29X2      : 29mmx2\n"
    "   38X2      : 38mmx2\n"
    "   50X2      : 50mmx2\n"
    "   54X2      : 54mmx2\n"
    "   62X2      : 62mmx2\n"
    "   12X3      : 12mmx3\n"
    "   29X3      : 29mmx3\n"
    "   38X3      : 38mmx3\n"
    "   50X3      : 50mmx3\n"
    "   54X3      : 54mmx3\n"
    "   62X3      : 62mmx3\n"
    "   12X4      : 12mmx4\n"
    "   29X4      : 29mmx4\n"
    "   38X4      : 38mmx4\n"
    "   50X4      : 50mmx4\n"
    "   54X4      : 54mmx4\n"
    "   62X4      : 62mmx4\n"
    " -collate : Collate\n"
    "   OFF       : OFF\n"
    "   ON        : ON\n";

/// The last two lines of the full usage listing.
inline constexpr char kUsageRcFileLines[] =
    " -rcfile \n"
    "   The rc file full path\n";

/// The rc file as the tool writes it: section `name`, every setting at its
/// initial value except those given in `values`.
inline std::string RcText(
    const std::string& name,
    const std::map<std::string, std::string>& values = {}) {
  const std::pair<const char*, const char*> initial[] = {
      {"Copies", "1"},        {"CutLabel", "0"},     {"CutAtEnd", "OFF"},
      {"Trimtape", "OFF"},    {"Compress", "OFF"},   {"Brightness", "0"},
      {"Contrast", "0"},      {"Halftone", "ERROR"}, {"MirrorPrinting", "OFF"},
      {"Quality", "SPEED"},   {"Resolution", "300"}, {"Feed", "0"},
      {"MediaSize", "17x54"}, {"Collate", "OFF"}};
  std::string text = "[" + name + "]\n";
  for (const auto& [key, value] : initial) {
    auto it = values.find(key);
    text += std::string(key) + "=" +
            (it == values.end() ? std::string(value) : it->second) + "\n";
  }
  return text;
}

}  // namespace zt::testing

#endif  // KELPRA_TESTING_SETTINGS_TEXTS_H_
