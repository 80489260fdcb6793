/*
 * Maps MIME charset names to code pages and text encodings, and reads stream content as text in a
 * named charset. A name is lower-cased in ASCII and looked up in a hash built once from
 * CharsetTable. When that fails, a short list of spellings without hyphens is tried. The row's
 * code page then picks an encoding: a shared one for the Unicode forms and ASCII, or a
 * TIdMBCSEncoding for any other non-zero page. A name that is empty, unknown or has no code page
 * falls back to the shared 8-bit encoding, so lookups always yield something usable. The stream
 * helpers build on that chain: content type, then charset, then encoding, then decoded text, then
 * lines.
 */
#include "mime/IdCharsets.h"

#include <QHash>
#include <exception>

namespace korvane::mime {

// The charset table, row 0 first. Rows with a code page are grouped by code page; the names
// without one follow.
// clang-format off
constexpr std::array<CharsetTableRow, kCharsetTableCount> CharsetTable = {{
    {"", 0},
    {"IBM037", 37}, {"cp037", 37}, {"ebcdic-cp-us", 37}, {"ebcdic-cp-ca", 37}, {"ebcdic-cp-wt", 37},
    {"ebcdic-cp-nl", 37}, {"csIBM037", 37},
    {"IBM437", 437}, {"cp437", 437}, {"437", 437}, {"csPC8CodePage437", 437},
    {"IBM500", 500}, {"CP500", 500}, {"ebcdic-cp-be", 500}, {"ebcdic-cp-ch", 500},
    {"csIBM500", 500},
    {"ISO_8859-6:1987", 708}, {"iso-ir-127", 708}, {"ISO_8859-6", 708}, {"ECMA-114", 708},
    {"ASMO-708", 708}, {"arabic", 708}, {"csISOLatinArabic", 708},
    {"DOS-720", 720},
    {"ibm737", 737},
    {"IBM775", 775}, {"cp775", 775}, {"csPC775Baltic", 775},
    {"IBM850", 850}, {"cp850", 850}, {"850", 850}, {"csPC850Multilingual", 850},
    {"IBM852", 852}, {"cp852", 852}, {"852", 852}, {"csPCp852", 852},
    {"IBM855", 855}, {"cp855", 855}, {"855", 855}, {"csIBM855", 855},
    {"IBM857", 857}, {"cp857", 857}, {"857", 857}, {"csIBM857", 857},
    {"IBM00858", 858}, {"CCSID00858", 858}, {"CP00858", 858}, {"PC-Multilingual-850+euro", 858},
    {"IBM860", 860}, {"cp860", 860}, {"860", 860}, {"csIBM860", 860},
    {"IBM861", 861}, {"cp861", 861}, {"861", 861}, {"cp-is", 861}, {"csIBM861", 861},
    {"DOS-862", 862},
    {"IBM863", 863}, {"cp863", 863}, {"863", 863}, {"csIBM863", 863},
    {"IBM864", 864}, {"cp864", 864}, {"csIBM864", 864},
    {"IBM865", 865}, {"cp865", 865}, {"865", 865}, {"csIBM865", 865},
    {"IBM866", 866}, {"cp866", 866}, {"866", 866}, {"csIBM866", 866},
    {"IBM869", 869}, {"cp869", 869}, {"869", 869}, {"cp-gr", 869}, {"csIBM869", 869},
    {"IBM870", 870}, {"CP870", 870}, {"ebcdic-cp-roece", 870}, {"ebcdic-cp-yu", 870},
    {"csIBM870", 870},
    {"windows-874", 874},
    {"cp875", 875}, {"x-EBCDIC-GreekModern", 875},
    {"Shift_JIS", 932}, {"MS_Kanji", 932}, {"csShiftJIS", 932},
    {"GB_2312-80", 936}, {"iso-ir-58", 936}, {"chinese", 936}, {"csISO58GB231280", 936},
    {"GBK", 936}, {"CP936", 936}, {"MS936", 936}, {"windows-936", 936}, {"GB2312", 936},
    {"csGB2312", 936},
    {"KS_C_5601-1987", 949}, {"iso-ir-149", 949}, {"KS_C_5601-1989", 949}, {"KSC_5601", 949},
    {"korean", 949}, {"csKSC56011987", 949},
    {"Big5", 950}, {"csBig5", 950},
    {"IBM1026", 1026}, {"CP1026", 1026}, {"csIBM1026", 1026},
    {"IBM01047", 1047},
    {"IBM01140", 1140}, {"CCSID01140", 1140}, {"CP01140", 1140}, {"ebcdic-us-37+euro", 1140},
    {"x-ebcdic-cp-us-euro", 1140},
    {"IBM01141", 1141}, {"CCSID01141", 1141}, {"CP01141", 1141}, {"ebcdic-de-273+euro", 1141},
    {"x-ebcdic-germany-euro", 1141},
    {"IBM01142", 1142}, {"CCSID01142", 1142}, {"CP01142", 1142}, {"ebcdic-dk-277+euro", 1142},
    {"ebcdic-no-277+euro", 1142}, {"x-ebcdic-denmarknorway-euro", 1142},
    {"IBM01143", 1143}, {"CCSID01143", 1143}, {"CP01143", 1143}, {"ebcdic-fi-278+euro", 1143},
    {"ebcdic-se-278+euro", 1143}, {"x-ebcdic-finlandsweden-euro", 1143}, {"X-EBCDIC-France", 1143},
    {"IBM01144", 1144}, {"CCSID01144", 1144}, {"CP01144", 1144}, {"ebcdic-it-280+euro", 1144},
    {"x-ebcdic-italy-euro", 1144},
    {"IBM01145", 1145}, {"CCSID01145", 1145}, {"CP01145", 1145}, {"ebcdic-es-284+euro", 1145},
    {"x-ebcdic-spain-euro", 1145},
    {"IBM01146", 1146}, {"CCSID01146", 1146}, {"CP01146", 1146}, {"ebcdic-gb-285+euro", 1146},
    {"x-ebcdic-uk-euro", 1146},
    {"IBM01147", 1147}, {"CCSID01147", 1147}, {"CP01147", 1147}, {"ebcdic-fr-297+euro", 1147},
    {"x-ebcdic-france-euro", 1147},
    {"IBM01148", 1148}, {"CCSID01148", 1148}, {"CP01148", 1148},
    {"ebcdic-international-500+euro", 1148}, {"x-ebcdic-international-euro", 1148},
    {"IBM01149", 1149}, {"CCSID01149", 1149}, {"CP01149", 1149}, {"ebcdic-is-871+euro", 1149},
    {"x-ebcdic-icelandic-euro", 1149},
    {"UTF-16LE", 1200}, {"UTF-16", 1200},
    {"UTF-16BE", 1201}, {"unicodeFFFE", 1201},
    {"windows-1250", 1250},
    {"windows-1251", 1251},
    {"windows-1252", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"Johab", 1361},
    {"macintosh", 10000}, {"mac", 10000}, {"csMacintosh", 10000},
    {"x-mac-japanese", 10001},
    {"x-mac-chinesetrad", 10002},
    {"x-mac-korean", 10003},
    {"x-mac-arabic", 10004},
    {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006},
    {"x-mac-cyrillic", 10007},
    {"x-mac-chinesesimp", 10008},
    {"x-mac-romanian", 10010},
    {"x-mac-ukrainian", 10017},
    {"x-mac-thai", 10021},
    {"x-mac-ce", 10029},
    {"x-mac-icelandic", 10079},
    {"x-mac-turkish", 10081},
    {"x-mac-croatian", 10082},
    {"UTF-32", 12000}, {"UTF-32LE", 12000},
    {"UTF-32BE", 12001},
    {"x-Chinese-CNS", 20000},
    {"x-cp20001", 20001},
    {"x-Chinese-Eten", 20002},
    {"x-cp20003", 20003},
    {"x-cp20004", 20004},
    {"x-cp20005", 20005},
    {"x-IA5", 20105},
    {"x-IA5-German", 20106},
    {"x-IA5-Swedish", 20107},
    {"x-IA5-Norwegian", 20108},
    {"US-ASCII", 20127}, {"ANSI_X3.4-1968", 20127}, {"iso-ir-6", 20127}, {"ANSI_X3.4-1986", 20127},
    {"ISO_646.irv:1991", 20127}, {"ASCII", 20127}, {"ISO646-US", 20127}, {"us", 20127},
    {"IBM367", 20127}, {"cp367", 20127}, {"csASCII", 20127},
    {"x-cp20261", 20261},
    {"x-cp20269", 20269},
    {"IBM273", 20273}, {"CP273", 20273}, {"csIBM273", 20273}, {"x-EBCDIC-Germany", 20273},
    {"IBM277", 20277}, {"EBCDIC-CP-DK", 20277}, {"EBCDIC-CP-NO", 20277}, {"csIBM277", 20277},
    {"x-EBCDIC-DenmarkNorway", 20277},
    {"IBM278", 20278}, {"CP278", 20278}, {"ebcdic-cp-fi", 20278}, {"ebcdic-cp-se", 20278},
    {"csIBM278", 20278}, {"x-EBCDIC-FinlandSweden", 20278},
    {"IBM280", 20280}, {"CP280", 20280}, {"ebcdic-cp-it", 20280}, {"csIBM280", 20280},
    {"x-EBCDIC-Italy", 20280},
    {"IBM284", 20284}, {"CP284", 20284}, {"ebcdic-cp-es", 20284}, {"csIBM284", 20284},
    {"X-EBCDIC-Spain", 20284},
    {"IBM285", 20285}, {"CP285", 20285}, {"ebcdic-cp-gb", 20285}, {"csIBM285", 20285},
    {"x-EBCDIC-UK", 20285},
    {"IBM290", 20290}, {"cp290", 20290}, {"EBCDIC-JP-kana", 20290}, {"csIBM290", 20290},
    {"x-EBCDIC-JapaneseKatakana", 20290},
    {"IBM297", 20297}, {"cp297", 20297}, {"ebcdic-cp-fr", 20297}, {"csIBM297", 20297},
    {"IBM420", 20420}, {"cp420", 20420}, {"ebcdic-cp-ar1", 20420}, {"csIBM420", 20420},
    {"x-EBCDIC-Arabic", 20420},
    {"IBM423", 20423}, {"cp423", 20423}, {"ebcdic-cp-gr", 20423}, {"csIBM423", 20423},
    {"x-EBCDIC-Greek", 20423},
    {"IBM424", 20424}, {"cp424", 20424}, {"ebcdic-cp-he", 20424}, {"csIBM424", 20424},
    {"x-EBCDIC-Hebrew", 20424},
    {"x-EBCDIC-KoreanExtended", 20833},
    {"x-EBCDIC-Thai", 20838}, {"IBM-Thai", 20838}, {"csIBMThai", 20838},
    {"KOI8-R", 20866}, {"csKOI8R", 20866},
    {"IBM871", 20871}, {"CP871", 20871}, {"ebcdic-cp-is", 20871}, {"csIBM871", 20871},
    {"x-EBCDIC-Icelandic", 20871},
    {"IBM880", 20880}, {"cp880", 20880}, {"EBCDIC-Cyrillic", 20880}, {"csIBM880", 20880},
    {"x-EBCDIC-CyrillicRussian", 20880},
    {"IBM905", 20905}, {"CP905", 20905}, {"ebcdic-cp-tr", 20905}, {"csIBM905", 20905},
    {"x-EBCDIC-Turkish", 20905},
    {"IBM00924", 20924}, {"CCSID00924", 20924}, {"CP00924", 20924}, {"ebcdic-Latin9--euro", 20924},
    {"EUC-JP", 20932}, {"Extended_UNIX_Code_Packed_Format_for_Japanese", 20932},
    {"csEUCPkdFmtJapanese", 20932},
    {"x-cp20936", 20936},
    {"x-cp20949", 20949},
    {"cp1025", 21025}, {"x-EBCDIC-CyrillicSerbianBulgarian", 21025},
    {"KOI8-U", 21866},
    {"ISO-8859-1", 28591}, {"ISO_8859-1:1987", 28591}, {"iso-ir-100", 28591}, {"ISO_8859-1", 28591},
    {"latin1", 28591}, {"l1", 28591}, {"IBM819", 28591}, {"CP819", 28591}, {"csISOLatin1", 28591},
    {"ISO-8859-2", 28592}, {"ISO_8859-2:1987", 28592}, {"iso-ir-101", 28592}, {"ISO_8859-2", 28592},
    {"latin2", 28592}, {"l2", 28592}, {"csISOLatin2", 28592},
    {"ISO-8859-3", 28593}, {"ISO_8859-3:1988", 28593}, {"iso-ir-109", 28593}, {"ISO_8859-3", 28593},
    {"latin3", 28593}, {"l3", 28593}, {"csISOLatin3", 28593},
    {"ISO-8859-4", 28594}, {"ISO_8859-4:1988", 28594}, {"iso-ir-110", 28594}, {"ISO_8859-4", 28594},
    {"latin4", 28594}, {"l4", 28594}, {"csISOLatin4", 28594},
    {"ISO-8859-5", 28595}, {"ISO_8859-5:1988", 28595}, {"iso-ir-144", 28595}, {"ISO_8859-5", 28595},
    {"cyrillic", 28595}, {"csISOLatinCyrillic", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597}, {"ISO_8859-7:1987", 28597}, {"iso-ir-126", 28597}, {"ISO_8859-7", 28597},
    {"ELOT_928", 28597}, {"ECMA-118", 28597}, {"greek", 28597}, {"greek8", 28597},
    {"csISOLatinGreek", 28597},
    {"ISO-8859-8", 28598}, {"ISO_8859-8:1988", 28598}, {"iso-ir-138", 28598}, {"ISO_8859-8", 28598},
    {"hebrew", 28598}, {"csISOLatinHebrew", 28598},
    {"ISO-8859-9", 28599}, {"ISO_8859-9:1989", 28599}, {"iso-ir-148", 28599}, {"ISO_8859-9", 28599},
    {"latin5", 28599}, {"l5", 28599}, {"csISOLatin5", 28599},
    {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605}, {"ISO_8859-15", 28605}, {"Latin-9", 28605},
    {"x-Europa", 29001},
    {"ISO-8859-8-I", 38598}, {"ISO_8859-8-I", 38598}, {"csISO88598I", 38598},
    {"ISO-2022-JP", 50220},
    {"csISO2022JP", 50221},
    {"ISO-2022-KR", 50225}, {"csISO2022KR", 50225},
    {"x-cp50227", 50227},
    {"x-EBCDIC-JapaneseAndKana", 50930},
    {"x-EBCDIC-JapaneseAndUSCanada", 50931},
    {"x-EBCDIC-KoreanAndKoreanExtended", 50933},
    {"x-EBCDIC-SimplifiedChinese", 50935},
    {"x-EBCDIC-TraditionalChinese", 50937},
    {"x-EBCDIC-JapaneseAndJapaneseLatin", 50939},
    {"EUC-CN", 51936},
    {"EUC-KR", 51949}, {"csEUCKR", 51949},
    {"HZ-GB-2312", 52936},
    {"GB18030", 54936},
    {"x-iscii-de", 57002},
    {"x-iscii-be", 57003},
    {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005},
    {"x-iscii-as", 57006},
    {"x-iscii-or", 57007},
    {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},
    {"x-iscii-gu", 57010},
    {"x-iscii-pa", 57011},
    {"UTF-7", 65000},
    {"UTF-8", 65001},
    // Names without a code page: they behave like names that are not in the table.
    {"ISO-10646-UTF-1", 0}, {"csISO10646UTF1", 0}, {"ISO_646.basic:1983", 0}, {"ref", 0},
    {"csISO646basic1983", 0}, {"INVARIANT", 0}, {"csINVARIANT", 0}, {"ISO_646.irv:1983", 0},
    {"iso-ir-2", 0}, {"irv", 0}, {"csISO2IntlRefVersion", 0}, {"BS_4730", 0}, {"iso-ir-4", 0},
    {"ISO646-GB", 0}, {"gb", 0}, {"uk", 0}, {"csISO4UnitedKingdom", 0}, {"NATS-SEFI", 0},
    {"iso-ir-8-1", 0}, {"csNATSSEFI", 0}, {"NATS-SEFI-ADD", 0}, {"iso-ir-8-2", 0},
    {"csNATSSEFIADD", 0}, {"NATS-DANO", 0}, {"iso-ir-9-1", 0}, {"csNATSDANO", 0},
    {"NATS-DANO-ADD", 0}, {"iso-ir-9-2", 0}, {"csNATSDANOADD", 0}, {"SEN_850200_B", 0},
    {"iso-ir-10", 0}, {"FI", 0}, {"ISO646-FI", 0}, {"ISO646-SE", 0}, {"se", 0},
    {"csISO10Swedish", 0}, {"SEN_850200_C", 0}, {"iso-ir-11", 0}, {"ISO646-SE2", 0}, {"se2", 0},
    {"csISO11SwedishForNames", 0}, {"ISO-2022-JP-2", 0}, {"csISO2022JP2", 0}, {"ISO-2022-CN", 0},
    {"ISO-2022-CN-EXT", 0}, {"JIS_C6220-1969-jp", 0}, {"JIS_C6220-1969", 0}, {"iso-ir-13", 0},
    {"katakana", 0}, {"x0201-7", 0}, {"csISO13JISC6220jp", 0}, {"JIS_C6220-1969-ro", 0},
    {"iso-ir-14", 0}, {"jp", 0}, {"ISO646-JP", 0}, {"csISO14JISC6220ro", 0}, {"IT", 0},
    {"iso-ir-15", 0}, {"ISO646-IT", 0}, {"csISO15Italian", 0}, {"PT", 0}, {"iso-ir-16", 0},
    {"ISO646-PT", 0}, {"csISO16Portuguese", 0}, {"ES", 0}, {"iso-ir-17", 0}, {"ISO646-ES", 0},
    {"csISO17Spanish", 0}, {"greek7-old", 0}, {"iso-ir-18", 0}, {"csISO18Greek7Old", 0},
    {"latin-greek", 0}, {"iso-ir-19", 0}, {"csISO19LatinGreek", 0}, {"DIN_66003", 0},
    {"iso-ir-21", 0}, {"de", 0}, {"ISO646-DE", 0}, {"csISO21German", 0}, {"NF_Z_62-010_(1973)", 0},
    {"iso-ir-25", 0}, {"ISO646-FR1", 0}, {"csISO25French", 0}, {"Latin-greek-1", 0},
    {"iso-ir-27", 0}, {"csISO27LatinGreek1", 0}, {"ISO_5427", 0}, {"iso-ir-37", 0},
    {"csISO5427Cyrillic", 0}, {"JIS_C6226-1978", 0}, {"iso-ir-42", 0}, {"csISO42JISC62261978", 0},
    {"BS_viewdata", 0}, {"iso-ir-47", 0}, {"csISO47BSViewdata", 0}, {"INIS", 0}, {"iso-ir-49", 0},
    {"csISO49INIS", 0}, {"INIS-8", 0}, {"iso-ir-50", 0}, {"csISO50INIS8", 0}, {"INIS-cyrillic", 0},
    {"iso-ir-51", 0}, {"csISO51INISCyrillic", 0}, {"ISO_5427:1981", 0}, {"iso-ir-54", 0},
    {"ISO5427Cyrillic1981", 0}, {"ISO_5428:1980", 0}, {"iso-ir-55", 0}, {"csISO5428Greek", 0},
    {"GB_1988-80", 0}, {"iso-ir-57", 0}, {"cn", 0}, {"ISO646-CN", 0}, {"csISO57GB1988", 0},
    {"NS_4551-1", 0}, {"iso-ir-60", 0}, {"ISO646-NO", 0}, {"no", 0}, {"csISO60DanishNorwegian", 0},
    {"csISO60Norwegian1", 0}, {"NS_4551-2", 0}, {"ISO646-NO2", 0}, {"iso-ir-61", 0}, {"no2", 0},
    {"csISO61Norwegian2", 0}, {"NF_Z_62-010", 0}, {"iso-ir-69", 0}, {"ISO646-FR", 0}, {"fr", 0},
    {"csISO69French", 0}, {"videotex-suppl", 0}, {"iso-ir-70", 0}, {"csISO70VideotexSupp1", 0},
    {"PT2", 0}, {"iso-ir-84", 0}, {"ISO646-PT2", 0}, {"csISO84Portuguese2", 0}, {"ES2", 0},
    {"iso-ir-85", 0}, {"ISO646-ES2", 0}, {"csISO85Spanish2", 0}, {"MSZ_7795.3", 0},
    {"iso-ir-86", 0}, {"ISO646-HU", 0}, {"hu", 0}, {"csISO86Hungarian", 0}, {"JIS_C6226-1983", 0},
    {"iso-ir-87", 0}, {"x0208", 0}, {"JIS_X0208-1983", 0}, {"csISO87JISX0208", 0}, {"greek7", 0},
    {"iso-ir-88", 0}, {"csISO88Greek7", 0}, {"ASMO_449", 0}, {"ISO_9036", 0}, {"arabic7", 0},
    {"iso-ir-89", 0}, {"csISO89ASMO449", 0}, {"iso-ir-90", 0}, {"csISO90", 0},
    {"JIS_C6229-1984-a", 0}, {"iso-ir-91", 0}, {"jp-ocr-a", 0}, {"csISO91JISC62291984a", 0},
    {"JIS_C6229-1984-b", 0}, {"iso-ir-92", 0}, {"ISO646-JP-OCR-B", 0}, {"jp-ocr-b", 0},
    {"csISO92JISC62991984b", 0}, {"JIS_C6229-1984-b-add", 0}, {"iso-ir-93", 0}, {"jp-ocr-b-add", 0},
    {"csISO93JIS62291984badd", 0}, {"JIS_C6229-1984-hand", 0}, {"iso-ir-94", 0}, {"jp-ocr-hand", 0},
    {"csISO94JIS62291984hand", 0}, {"JIS_C6229-1984-hand-add", 0}, {"iso-ir-95", 0},
    {"jp-ocr-hand-add", 0}, {"csISO95JIS62291984handadd", 0}, {"JIS_C6229-1984-kana", 0},
    {"iso-ir-96", 0}, {"csISO96JISC62291984kana", 0}, {"ISO_2033-1983", 0}, {"iso-ir-98", 0},
    {"e13b", 0}, {"csISO2033", 0}, {"ANSI_X3.110-1983", 0}, {"iso-ir-99", 0}, {"CSA_T500-1983", 0},
    {"NAPLPS", 0}, {"csISO99NAPLPS", 0}, {"T.61-7bit", 0}, {"iso-ir-102", 0},
    {"csISO102T617bit", 0}, {"T.61-8bit", 0}, {"T.61", 0}, {"iso-ir-103", 0},
    {"csISO103T618bit", 0}, {"ECMA-cyrillic", 0}, {"iso-ir-111", 0}, {"KOI8-E", 0},
    {"csISO111ECMACyrillic", 0}, {"CSA_Z243.4-1985-1", 0}, {"iso-ir-121", 0}, {"ISO646-CA", 0},
    {"csa7-1", 0}, {"ca", 0}, {"csISO121Canadian1", 0}, {"CSA_Z243.4-1985-2", 0}, {"iso-ir-122", 0},
    {"ISO646-CA2", 0}, {"csa7-2", 0}, {"csISO122Canadian2", 0}, {"CSA_Z243.4-1985-gr", 0},
    {"iso-ir-123", 0}, {"csISO123CSAZ24341985gr", 0}, {"ISO-8859-6-E", 0}, {"ISO_8859-6-E", 0},
    {"csISO88596E", 0}, {"ISO-8859-6-I", 0}, {"ISO_8859-6-I", 0}, {"csISO88596I", 0},
    {"T.101-G2", 0}, {"iso-ir-128", 0}, {"csISO128T101G2", 0}, {"ISO-8859-8-E", 0},
    {"ISO_8859-8-E", 0}, {"csISO88598E", 0}, {"CSN_369103", 0}, {"iso-ir-139", 0},
    {"csISO139CSN369103", 0}, {"JUS_I.B1.002", 0}, {"iso-ir-141", 0}, {"ISO646-YU", 0}, {"js", 0},
    {"yu", 0}, {"csISO141JUSIB1002", 0}, {"ISO_6937-2-add", 0}, {"iso-ir-142", 0},
    {"csISOTextComm", 0}, {"IEC_P27-1", 0}, {"iso-ir-143", 0}, {"csISO143IECP271", 0},
    {"JUS_I.B1.003-serb", 0}, {"iso-ir-146", 0}, {"serbian", 0}, {"csISO146Serbian", 0},
    {"JUS_I.B1.003-mac", 0}, {"macedonian", 0}, {"iso-ir-147", 0}, {"csISO147Macedonian", 0},
    {"greek-ccitt", 0}, {"iso-ir-150", 0}, {"csISO150", 0}, {"csISO150GreekCCITT", 0},
    {"NC_NC00-10:81", 0}, {"cuba", 0}, {"iso-ir-151", 0}, {"ISO646-CU", 0}, {"csISO151Cuba", 0},
    {"ISO_6937-2-25", 0}, {"iso-ir-152", 0}, {"csISO6937Add", 0}, {"GOST_19768-74", 0},
    {"ST_SEV_358-88", 0}, {"iso-ir-153", 0}, {"csISO153GOST1976874", 0}, {"ISO_8859-supp", 0},
    {"iso-ir-154", 0}, {"latin1-2-5", 0}, {"csISO8859Supp", 0}, {"ISO_10367-box", 0},
    {"iso-ir-155", 0}, {"csISO10367Box", 0}, {"ISO-8859-10", 0}, {"iso-ir-157", 0}, {"l6", 0},
    {"ISO_8859-10:1992", 0}, {"csISOLatin6", 0}, {"latin6", 0}, {"latin-lap", 0}, {"lap", 0},
    {"iso-ir-158", 0}, {"csISO158Lap", 0}, {"JIS_X0212-1990", 0}, {"x0212", 0}, {"iso-ir-159", 0},
    {"csISO159JISX02121990", 0}, {"DS_2089", 0}, {"DS2089", 0}, {"ISO646-DK", 0}, {"dk", 0},
    {"csISO646Danish", 0}, {"us-dk", 0}, {"csUSDK", 0}, {"dk-us", 0}, {"csDKUS", 0},
    {"JIS_X0201", 0}, {"X0201", 0}, {"csHalfWidthKatakana", 0}, {"KSC5636", 0}, {"ISO646-KR", 0},
    {"csKSC5636", 0}, {"DEC-MCS", 0}, {"dec", 0}, {"csDECMCS", 0}, {"hp-roman8", 0}, {"roman8", 0},
    {"r8", 0}, {"csHPRoman8", 0}, {"IBM038", 0}, {"EBCDIC-INT", 0}, {"cp038", 0}, {"csIBM038", 0},
    {"IBM274", 0}, {"EBCDIC-BE", 0}, {"CP274", 0}, {"csIBM274", 0}, {"IBM275", 0}, {"EBCDIC-BR", 0},
    {"cp275", 0}, {"csIBM275", 0}, {"IBM281", 0}, {"EBCDIC-JP-E", 0}, {"cp281", 0}, {"csIBM281", 0},
    {"IBM851", 0}, {"cp851", 0}, {"851", 0}, {"csIBM851", 0}, {"IBM862", 0}, {"cp862", 0},
    {"862", 0}, {"csPC862LatinHebrew", 0}, {"IBM868", 0}, {"CP868", 0}, {"cp-ar", 0},
    {"csIBM868", 0}, {"IBM891", 0}, {"cp891", 0}, {"csIBM891", 0}, {"IBM903", 0}, {"cp903", 0},
    {"csIBM903", 0}, {"IBM904", 0}, {"cp904", 0}, {"904", 0}, {"csIBBM904", 0}, {"IBM918", 0},
    {"CP918", 0}, {"ebcdic-cp-ar2", 0}, {"csIBM918", 0}, {"EBCDIC-AT-DE", 0},
    {"csIBMEBCDICATDE", 0}, {"EBCDIC-AT-DE-A", 0}, {"csEBCDICATDEA", 0}, {"EBCDIC-CA-FR", 0},
    {"csEBCDICCAFR", 0}, {"EBCDIC-DK-NO", 0}, {"csEBCDICDKNO", 0}, {"EBCDIC-DK-NO-A", 0},
    {"csEBCDICDKNOA", 0}, {"EBCDIC-FI-SE", 0}, {"csEBCDICFISE", 0}, {"EBCDIC-FI-SE-A", 0},
    {"csEBCDICFISEA", 0}, {"EBCDIC-FR", 0}, {"csEBCDICFR", 0}, {"EBCDIC-IT", 0}, {"csEBCDICIT", 0},
    {"EBCDIC-PT", 0}, {"csEBCDICPT", 0}, {"EBCDIC-ES", 0}, {"csEBCDICES", 0}, {"EBCDIC-ES-A", 0},
    {"csEBCDICESA", 0}, {"EBCDIC-ES-S", 0}, {"csEBCDICESS", 0}, {"EBCDIC-UK", 0}, {"csEBCDICUK", 0},
    {"EBCDIC-US", 0}, {"csEBCDICUS", 0}, {"UNKNOWN-8BIT", 0}, {"csUnknown8BiT", 0}, {"MNEMONIC", 0},
    {"csMnemonic", 0}, {"MNEM", 0}, {"csMnem", 0}, {"VISCII", 0}, {"csVISCII", 0}, {"VIQR", 0},
    {"csVIQR", 0}, {"Big5-HKSCS", 0}, {"CESU-8", 0}, {"csCESU-8", 0}, {"UNICODE-1-1-UTF-7", 0},
    {"csUnicode11UTF7", 0}, {"ISO-8859-14", 0}, {"iso-ir-199", 0}, {"ISO_8859-14:1998", 0},
    {"ISO_8859-14", 0}, {"latin8", 0}, {"iso-celtic", 0}, {"l8", 0}, {"ISO-8859-16", 0},
    {"iso-ir-226", 0}, {"ISO_8859-16:2001", 0}, {"ISO_8859-16", 0}, {"latin10", 0}, {"l10", 0},
    {"JIS_Encoding", 0}, {"csJISEncoding", 0}, {"Extended_UNIX_Code_Fixed_Width_for_Japanese", 0},
    {"csEUCFixWidJapanese", 0}, {"OSD_EBCDIC_DF04_15", 0}, {"OSD_EBCDIC_DF03_IRV", 0},
    {"OSD_EBCDIC_DF04_1", 0}, {"ISO-11548-1", 0}, {"ISO_11548-1", 0}, {"ISO_TR_11548-1", 0},
    {"csISO115481", 0}, {"KZ-1048", 0}, {"STRK1048-2002", 0}, {"RK1048", 0}, {"csKZ1048", 0},
    {"ISO-10646-UCS-2", 0}, {"csUnicode", 0}, {"ISO-10646-UCS-4", 0}, {"csUCS4", 0},
    {"UNICODE-1-1", 0}, {"csUnicode11", 0}, {"SCSU", 0}, {"ISO-10646-UCS-Basic", 0},
    {"csUnicodeASCII", 0}, {"ISO-10646-Unicode-Latin1", 0}, {"csUnicodeLatin1", 0},
    {"ISO-10646", 0}, {"ISO-10646-J-1", 0}, {"ISO-Unicode-IBM-1261", 0}, {"csUnicodeIBM1261", 0},
    {"ISO-Unicode-IBM-1268", 0}, {"csUnicodeIBM1268", 0}, {"ISO-Unicode-IBM-1276", 0},
    {"csUnicodeIBM1276", 0}, {"ISO-Unicode-IBM-1264", 0}, {"csUnicodeIBM1264", 0},
    {"ISO-Unicode-IBM-1265", 0}, {"csUnicodeIBM1265", 0}, {"BOCU-1", 0}, {"csBOCU-1", 0},
    {"ISO-8859-1-Windows-3.0-Latin-1", 0}, {"csWindows30Latin1", 0},
    {"ISO-8859-1-Windows-3.1-Latin-1", 0}, {"csWindows31Latin1", 0},
    {"ISO-8859-2-Windows-Latin-2", 0}, {"csWindows31Latin2", 0}, {"ISO-8859-9-Windows-Latin-5", 0},
    {"csWindows31Latin5", 0}, {"Adobe-Standard-Encoding", 0}, {"csAdobeStandardEncoding", 0},
    {"Ventura-US", 0}, {"csVenturaUS", 0}, {"Ventura-International", 0},
    {"csVenturaInternational", 0}, {"PC8-Danish-Norwegian", 0}, {"csPC8DanishNorwegian", 0},
    {"PC8-Turkish", 0}, {"csPC8Turkish", 0}, {"IBM-Symbols", 0}, {"csIBMSymbols", 0},
    {"HP-Legal", 0}, {"csHPLegal", 0}, {"HP-Pi-font", 0}, {"csHPPiFont", 0}, {"HP-Math8", 0},
    {"csHPMath8", 0}, {"Adobe-Symbol-Encoding", 0}, {"csHPPSMath", 0}, {"HP-DeskTop", 0},
    {"csHPDesktop", 0}, {"Ventura-Math", 0}, {"csVenturaMath", 0}, {"Microsoft-Publishing", 0},
    {"csMicrosoftPublishing", 0}, {"Windows-31J", 0}, {"csWindows31J", 0}, {"IBM1047", 0},
    {"IBM-1047", 0}, {"PTCP154", 0}, {"csPTCP154", 0}, {"PT154", 0}, {"CP154", 0},
    {"Cyrillic-Asian", 0}, {"Amiga-1251", 0}, {"Ami1251", 0}, {"Amiga1251", 0}, {"Ami-1251", 0},
    {"KOI7-switched", 0}, {"BRF", 0}, {"csBRF", 0}, {"TSCII", 0}, {"csTSCII", 0}, {"TIS-620", 0},
}};
// clang-format on

namespace {

// Compile-time string equality, needed because the static_assert below must compare names while
// the program is being compiled. It advances both pointers while the characters match and A has
// not reached its terminator.
constexpr bool SameName(const char* A, const char* B) {
    while (*A != 0 && *A == *B) ++A, ++B;
    // True only when both strings stop at the same character. At the end of two equal names that
    // is both terminators, so "TIS" against "TIS-620" compares 0 with '-' and gives false.
    return *A == *B;
}

}  // namespace

// A row left out would leave a zero-filled row at the end instead of the last name.
static_assert(SameName(CharsetTable[kCharsetTableCount - 1].Name, "TIS-620"));

namespace {

// Lower-cases only the ASCII letters A to Z and leaves every other character as it is. Table keys
// and looked-up names are folded the same way, so they match: "Shift_JIS" and "SHIFT_jis" both
// become "shift_jis".
QString AsciiLower(QStringView AText) {
    // Works on a copy so that the caller's view is not touched.
    QString result = AText.toString();
    for (QChar& c : result) {
        // Adds the fixed distance between upper- and lower-case ASCII letters. For example 'U'
        // (0x55) plus 0x20 gives 'u' (0x75).
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return result;
}

// Row of every name, keyed by its ASCII lower case. No two names of the table are equal ignoring
// case, so a hash lookup finds the same row as a walk from the top would.
const QHash<QString, int>& CharsetRows() {
    // Built on the first call only. C++ makes the initialisation of a function-local static happen
    // once, even when several threads call at the same time. Later calls return the same hash.
    static const QHash<QString, int> rows = [] {
        QHash<QString, int> result;
        // Sizes the hash for every row up front, so the inserts below do not rehash along the way.
        result.reserve(kCharsetTableCount);
        // Row 0 is included too, under its folded name. Each entry maps to its own index, so
        // CharsetTable[index] gives back the code page.
        for (int i = 0; i < kCharsetTableCount; ++i) {
            result.insert(AsciiLower(QString::fromLatin1(CharsetTable[i].Name)), i);
        }
        return result;
    }();
    // The reference stays valid for the rest of the program because it points at the static.
    return rows;
}

// A spelling that is not itself a table name, paired with the table name it is read as.
struct ShortForm {
    const char* Name;  // lower case
    const char* Row;   // the name of the row it stands for
};

// Consulted only after the direct lookup fails. Entries are already lower case because they are
// compared with the folded key. Both "utf16" and "utf16le" lead to the "utf-16le" row, and both
// "utf32" and "utf32le" lead to the "utf-32le" row.
constexpr ShortForm kShortForms[] = {
    {"utf7", "utf-7"},       {"utf8", "utf-8"},       {"utf16", "utf-16le"},
    {"utf16le", "utf-16le"}, {"utf16be", "utf-16be"}, {"utf32", "utf-32le"},
    {"utf32le", "utf-32le"}, {"utf32be", "utf-32be"},
};

}  // namespace

// Returns the row index for AName, ignoring ASCII case. An unknown name gives 0, and so does a
// name whose short form's row is missing. Example: "UTF8" folds to "utf8", which is not a table
// name. The short form "utf8" then points to "utf-8", and the call returns the index of the
// {"UTF-8", 65001} row.
int CharsetTableIndex(const QString& AName) {
    const QString key = AsciiLower(AName);
    const QHash<QString, int>& rows = CharsetRows();
    // The direct hit wins, so a real table name is never rewritten by the short forms.
    if (auto it = rows.constFind(key); it != rows.constEnd()) return it.value();
    // A linear scan is enough here; the list has eight entries.
    for (const ShortForm& form : kShortForms) {
        // The row name is looked up in the same folded hash. value() with default 0 turns an
        // absent row into row 0 instead of failing.
        if (key == QLatin1String(form.Name)) return rows.value(QString::fromLatin1(form.Row), 0);
    }
    // Neither a table name nor a short form.
    return 0;
}

// The code page of AName's row. It is 0 for unknown names and for the names listed without a code
// page. For example, "latin1" gives 28591 and "VISCII" gives 0.
uint16_t CharsetCodePage(const QString& AName) {
    // Indexing is in range because CharsetTableIndex only returns indices taken from the table or
    // 0.
    return CharsetTable[CharsetTableIndex(AName)].CodePage;
}

// Picks the encoding object for a code page. The five values handled here are the code pages the
// table gives UTF-16LE, UTF-16BE, US-ASCII, UTF-7 and UTF-8, and each maps to a shared encoding.
IIdTextEncodingPtr TextEncodingForCodePage(uint16_t ACodePage) {
    switch (ACodePage) {
        case 1200:
            return SharedTextEncoding(tekUTF16LE);
        case 1201:
            return SharedTextEncoding(tekUTF16BE);
        case 20127:
            return SharedTextEncoding(tekASCII);
        case 65000:
            return SharedTextEncoding(tekUTF7);
        case 65001:
            return SharedTextEncoding(tekUTF8);
        default:
            // Every other value gets a new TIdMBCSEncoding on each call. That includes table pages
            // such as 28591 (ISO-8859-1) and 12000 (UTF-32). The code does not check here whether
            // the code page can actually be used.
            return std::make_shared<TIdMBCSEncoding>(ACodePage);
    }
}

// Resolves a charset name to an encoding, never returning null. Example: "ISO-8859-1" gives code
// page 28591 and so a TIdMBCSEncoding for it, while "x-unknown" gives code page 0 and so the
// shared 8-bit encoding.
IIdTextEncodingPtr TextEncodingForCharset(const QString& ACharset) {
    IIdTextEncodingPtr result;
    // An empty charset skips the lookup entirely and lands on the 8-bit fallback below.
    if (!ACharset.isEmpty()) {
        // Any std::exception thrown by the lookup or by building the encoding is caught. The name
        // is then handled as if it had no encoding.
        try {
            const uint16_t codePage = CharsetCodePage(ACharset);
            // A code page of 0, whether from an unknown name or a row without a code page, leaves
            // result empty.
            if (codePage != 0) result = TextEncodingForCodePage(codePage);
        } catch (const std::exception&) {
            // An unknown code page reads as 8-bit text, like an unknown name.
            result.reset();
        }
    }
    // The single fallback point for all three cases: empty name, zero code page and caught
    // exception.
    if (!result) result = SharedTextEncoding(tek8Bit);
    return result;
}

// Takes the charset parameter of a Content-Type value and resolves it to an encoding. AQuoteType
// is passed through to HeaderParamValue and governs how the parameter is read from the header.
IIdTextEncodingPtr TextEncodingForContentType(const QString& AContentType,
                                              TIdHeaderQuotingType AQuoteType) {
    // Example: for "text/plain; charset=UTF-8" the parameter is "UTF-8", which resolves to the
    // shared UTF-8 encoding. If no charset value is found, the empty result falls back to 8-bit.
    return TextEncodingForCharset(
        HeaderParamValue(AContentType, QStringLiteral("charset"), AQuoteType));
}

// Reads bytes from AStream's current position and decodes them with AByteEncoding. A negative
// ACount means everything up to the end.
QString ReadTextFromStream(QIODevice& AStream, qsizetype ACount,
                           const IIdTextEncodingPtr& AByteEncoding) {
    // The read starts at the stream's current position and moves it forward. read(ACount) can
    // return fewer bytes than asked, for example near the end, and decoding then covers just those
    // bytes.
    const TIdBytes bytes = ACount < 0 ? AStream.readAll() : AStream.read(ACount);
    // The whole byte array is decoded, from offset 0 through its full size.
    return DecodeText(bytes, 0, bytes.size(), AByteEncoding);
}

// Replaces VStrings with the lines of the rest of AStream, decoded in charset ACharset. Unknown or
// empty charsets decode as 8-bit text.
void LoadStringsFromStreamAsCharset(QIODevice& AStream, QStringList& VStrings,
                                    const QString& ACharset) {
    // Any previous contents of VStrings are dropped by the assignment rather than appended to.
    VStrings = SplitTextLines(ReadTextFromStream(AStream, -1, TextEncodingForCharset(ACharset)));
}

// Same as the charset version, but the charset comes from AContentType's charset parameter, read
// with AQuoteType.
void LoadStringsFromStreamAsContentType(QIODevice& AStream, QStringList& VStrings,
                                        const QString& AContentType,
                                        TIdHeaderQuotingType AQuoteType) {
    // The whole remainder of the stream is read before it is split into lines, so the text is
    // decoded in one piece.
    VStrings = SplitTextLines(
        ReadTextFromStream(AStream, -1, TextEncodingForContentType(AContentType, AQuoteType)));
}

}  // namespace korvane::mime
