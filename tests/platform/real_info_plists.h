/*
 * Generates Info.plist bytes in the shapes real applications ship, for the property-list reader's
 * tests. realInfoPlistText writes the XML as UTF-8 text from a RealShape, whose defaults give the
 * form the tests call Xcode's and whose fields each switch on one variation. realInfoPlist then
 * encodes that text as UTF-8, with an optional byte order mark, or as UTF-16 through
 * utf16WithByteOrderMark. realArchiveFormats feeds both the document type array and the imported
 * declarations, so tests take their expected counts from it. kRealCopyrightXml is what the text
 * contains, and kRealCopyright is what a reader must return for it.
 */
#pragma once

// Info.plist files in the shapes that real applications ship, written here:
// an archiver's long lists of document types and exported and imported type
// declarations (about 80 KB), and the ways editors and tools save them (a
// byte order mark, UTF-16, CRLF line ends, comments, another document type,
// no declaration, a key written twice).

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/hostile_property_lists.h"

namespace uk::test {

// The copyright text of every real-shape list, as its <string> spells it and
// as a reader gives it.
inline constexpr const char* kRealCopyrightXml =
    "\xC2\xA9 2009\xE2\x80\x93"
    "2026 Kellix &amp; friends \xF0\x9F\x93\xA6 &#x2014; Alle Rechte vorbehalten";
// The same text with the entity and the character reference resolved; tests compare the reader's
// output against this.
inline constexpr const char* kRealCopyright =
    "\xC2\xA9 2009\xE2\x80\x93"
    "2026 Kellix & friends \xF0\x9F\x93\xA6 \xE2\x80\x94 Alle Rechte vorbehalten";

// The archive formats the list declares, by extension.
inline const std::vector<std::string>& realArchiveFormats() {
  // Built once on first call and kept for the program. Order matters: kelx is last, and tests
  // reach it with back().
  static const std::vector<std::string> formats = [] {
    std::vector<std::string> out = {
        "zip",  "rar",  "7z",  "tar", "gz",  "tgz", "bz2",  "tbz", "xz",       "txz",
        "lz",   "lzma", "zst", "cab", "arj", "lzh", "lha",  "ace", "sit",      "sitx",
        "cpio", "rpm",  "deb", "iso", "dmg", "xar", "pkg",  "z",   "zipx",     "jar",
        "war",  "ear",  "apk", "ipa", "cbz", "cbr", "cb7",  "wim", "squashfs", "udf",
        "vhd",  "vmdk", "hfs", "img", "ar",  "a",   "nsis", "msi", "chm",      "epub",
        "lz4",  "br",   "sz",  "pea", "alz", "egg", "zpaq", "arc", "pak",      "kelx"};
    return out;
  }();
  return formats;
}

// Each field changes one aspect of the generated text. The defaults give UTF-8 with a declaration,
// the public document type, version 1.0, LF line ends, no comments and the identifier once.
struct RealShape {
  enum class Encoding { utf8, utf16LittleEndian, utf16BigEndian };
  Encoding encoding = Encoding::utf8;
  bool byteOrderMark = false;  // with UTF-8; UTF-16 always carries one
  bool declaration = true;
  std::string documentType =
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  std::string plistTag = "<plist version=\"1.0\">";
  bool crlf = false;
  bool comments = false;           // comments inside the dictionaries
  bool repeatedKeys = false;       // CFBundleVersion and CFBundleIconFile twice
  std::string identifierEntries =  // where the identifier stands, and how often
      "<key>CFBundleIdentifier</key>\n\t<string>test.kellix.Archiver</string>\n";
};

// The UTF-8 text of an archiver's Info.plist in `shape`.
inline std::string realInfoPlistText(const RealShape& shape) {
  std::string out;
  if (shape.declaration) {
    // Either byte order gets a declaration naming UTF-16; the actual order is set only by the mark
    // utf16WithByteOrderMark writes in front.
    out += shape.encoding == RealShape::Encoding::utf8
               ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
  }
  // An empty documentType or plistTag contributes nothing, so a shape can drop the document type
  // by clearing it.
  out += shape.documentType + shape.plistTag + "\n<dict>\n";
  // Writes one key and value at one tab of indent. The value goes in raw, so it must already be
  // escaped XML.
  auto entry = [&](const std::string& key, const std::string& value) {
    out += "\t<key>" + key + "</key>\n\t" + value + "\n";
  };
  // Writes nothing unless shape.comments is set, so sections can be marked unconditionally.
  auto comment = [&](const std::string& text) {
    if (shape.comments) out += "\t<!-- " + text + " -->\n";
  };
  comment("Identity");
  entry("BuildMachineOSBuild", "<string>23E224</string>");
  entry("CFBundleDevelopmentRegion", "<string>en</string>");
  // Document types: one for each format, with the fields Xcode writes.
  out += "\t<key>CFBundleDocumentTypes</key>\n\t<array>\n";
  // One dictionary per format, listing the extension and a ".part" variant. Only kelx gets role
  // Editor and rank Owner; every other format gets Viewer and Alternate.
  for (const std::string& format : realArchiveFormats()) {
    if (shape.comments) out += "\t\t<!-- ." + format + " -->\n";
    out +=
        "\t\t<dict>\n"
        "\t\t\t<key>CFBundleTypeExtensions</key>\n\t\t\t<array>\n\t\t\t\t<string>" +
        format + "</string>\n\t\t\t\t<string>" + format +
        ".part</string>\n\t\t\t</array>\n"
        "\t\t\t<key>CFBundleTypeIconFile</key>\n\t\t\t<string>archive-" +
        format +
        ".icns</string>\n"
        "\t\t\t<key>CFBundleTypeName</key>\n\t\t\t<string>" +
        format +
        " archive</string>\n"
        "\t\t\t<key>CFBundleTypeRole</key>\n\t\t\t<string>" +
        (format == "kelx" ? "Editor" : "Viewer") +
        "</string>\n"
        "\t\t\t<key>LSHandlerRank</key>\n\t\t\t<string>" +
        (format == "kelx" ? "Owner" : "Alternate") +
        "</string>\n"
        "\t\t\t<key>LSItemContentTypes</key>\n\t\t\t<array>\n\t\t\t\t<string>test.kellix." +
        format +
        "</string>\n\t\t\t</array>\n"
        "\t\t\t<key>LSTypeIsPackage</key>\n\t\t\t<false/>\n"
        "\t\t\t<key>NSDocumentClass</key>\n\t\t\t<string>ArchiveDocument</string>\n"
        "\t\t</dict>\n";
  }
  out += "\t</array>\n";
  entry("CFBundleExecutable", "<string>Kellix</string>");
  // With repeatedKeys the icon file is written twice, "Old" first, so only a reader that keeps the
  // last value returns the expected name.
  entry("CFBundleIconFile",
        shape.repeatedKeys ? "<string>Old</string>" : "<string>Kellix</string>");
  if (shape.repeatedKeys) entry("CFBundleIconFile", "<string>Kellix</string>");
  // identifierEntries goes in as is after one tab; it carries its own line ends and may hold
  // several entries.
  out += "\t" + shape.identifierEntries;
  entry("CFBundleInfoDictionaryVersion", "<string>6.0</string>");
  entry("CFBundleName", "<string>Kellix</string>");
  entry("CFBundlePackageType", "<string>APPL</string>");
  entry("CFBundleShortVersionString", "<string>7.4.1</string>");
  entry("CFBundleSupportedPlatforms", "<array>\n\t\t<string>MacOSX</string>\n\t</array>");
  entry("CFBundleURLTypes",
        "<array>\n\t\t<dict>\n\t\t\t<key>CFBundleURLName</key>\n\t\t\t<string>Kellix "
        "link</string>\n\t\t\t<key>CFBundleURLSchemes</key>\n\t\t\t<array>\n\t\t\t\t<string>"
        "kellix</string>\n\t\t\t</array>\n\t\t</dict>\n\t</array>");
  // With repeatedKeys this first CFBundleVersion is the stale 7400, and the genuine 7410 is
  // written again much later, after many other keys.
  entry("CFBundleVersion", shape.repeatedKeys ? "<string>7400</string>" : "<string>7410</string>");
  comment("Requirements");
  entry("DTSDKBuild", "<string>23E208</string>");
  entry("LSApplicationCategoryType", "<string>public.app-category.utilities</string>");
  entry("LSEnvironment", "<dict/>");
  entry("LSMinimumSystemVersion", "<string>11.0</string>");
  entry("NSAppleScriptEnabled", "<true/>");
  entry("NSAppTransportSecurity",
        "<dict>\n\t\t<key>NSAllowsArbitraryLoads</key>\n\t\t<false/>\n\t</dict>");
  entry("NSHighResolutionCapable", "<true/>");
  // Writes the escaped form, for which the reader must return kRealCopyright.
  entry("NSHumanReadableCopyright", std::string("<string>") + kRealCopyrightXml + "</string>");
  entry("NSMainNibFile", "<string>MainMenu</string>");
  entry("NSPrincipalClass", "<string>NSApplication</string>");
  entry("NSServices",
        "<array>\n\t\t<dict>\n\t\t\t<key>NSMenuItem</key>\n\t\t\t<dict>\n\t\t\t\t<key>default"
        "</key>\n\t\t\t\t<string>Compress with Kellix &lt;fast&gt;</string>\n\t\t\t</dict>\n"
        "\t\t\t<key>NSMessage</key>\n\t\t\t<string>compressFiles</string>\n\t\t\t<key>"
        "NSPortName</key>\n\t\t\t<string>Kellix</string>\n\t\t\t<key>NSRequiredContext</key>"
        "\n\t\t\t<dict/>\n\t\t\t<key>NSSendTypes</key>\n\t\t\t<array/>\n\t\t</dict>\n\t</array>");
  // The &amp; in the URL must be decoded like any other entity.
  entry("SUFeedURL",
        "<string>https://kellix.test/appcast.xml?channel=release&amp;arch=arm64</string>");
  entry("SUPublicEDKey", "<string/>");
  if (shape.repeatedKeys) entry("CFBundleVersion", "<string>7410</string>");
  // Exported: the app's own archive type; imported: every other format.
  comment("Types");
  // One declaration dictionary per format: conformance, description, icon, an identifier built
  // from the format, and its extension and MIME tags.
  auto declaration = [&](const std::string& format) {
    return "\t\t<dict>\n\t\t\t<key>UTTypeConformsTo</key>\n\t\t\t<array>\n\t\t\t\t<string>"
           "public.data</string>\n\t\t\t\t<string>public.archive</string>\n\t\t\t</array>\n"
           "\t\t\t<key>UTTypeDescription</key>\n\t\t\t<string>" +
           format + " archive</string>\n\t\t\t<key>UTTypeIconFile</key>\n\t\t\t<string>archive-" +
           format +
           ".icns</string>\n\t\t\t<key>UTTypeIdentifier</key>\n\t\t\t<string>test.kellix." +
           format +
           "</string>\n\t\t\t<key>UTTypeTagSpecification</key>\n\t\t\t<dict>\n\t\t\t\t<key>"
           "public.filename-extension</key>\n\t\t\t\t<array>\n\t\t\t\t\t<string>" +
           format +
           "</string>\n\t\t\t\t</array>\n\t\t\t\t<key>public.mime-type</key>\n\t\t\t\t"
           "<string>application/x-" +
           format + "</string>\n\t\t\t</dict>\n\t\t</dict>\n";
  };
  // The exported array holds only the kelx declaration. The imported array that follows receives
  // the other 59 formats.
  out += "\t<key>UTExportedTypeDeclarations</key>\n\t<array>\n" + declaration("kelx") +
         "\t</array>\n\t<key>UTImportedTypeDeclarations</key>\n\t<array>\n";
  for (const std::string& format : realArchiveFormats()) {
    if (format != "kelx") out += declaration(format);
  }
  out += "\t</array>\n</dict>\n</plist>\n";
  // Runs last, over the finished text, putting a carriage return before every newline, including
  // those inside identifierEntries and documentType.
  if (shape.crlf) {
    std::string crlf;
    // Reserves one extra byte per 16 of text as an estimate; the string still grows if there are
    // more newlines.
    crlf.reserve(out.size() + out.size() / 16);
    for (char c : out) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    out = std::move(crlf);
  }
  return out;
}

// UTF-8 text as UTF-16 in the given byte order, with a leading byte order
// mark, as TextEdit and older tools save it.
inline Bytes utf16WithByteOrderMark(const std::string& utf8, bool bigEndian) {
  Bytes out;
  // Writes one 16-bit unit as two bytes, high byte first for big endian and low byte first
  // otherwise.
  auto put = [&](std::uint32_t unit) {
    const auto high = static_cast<std::uint8_t>(unit >> 8);
    const auto low = static_cast<std::uint8_t>(unit & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
  };
  // The mark 0xFEFF comes out as FE FF or FF FE, which is how a reader tells the byte order.
  put(0xFEFF);
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    // The sequence length comes from the lead byte alone: below 0x80 one byte, below 0xE0 two,
    // below 0xF0 three, otherwise four. Continuation bytes are not checked, so the input must be
    // valid UTF-8.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The lead byte keeps 7, 5, 4 or 3 payload bits, and each continuation byte then adds 6. For
    // example, 0xD0 0x90 gives (0x10 << 6) | 0x10 = 0x410.
    std::uint32_t c = length == 1   ? lead
                      : length == 2 ? lead & 0x1F
                      : length == 3 ? lead & 0x0F
                                    : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    i += length;
    // Code points above the 16-bit range become a surrogate pair. For 0x10437, 0x437 >> 10 is 1,
    // giving 0xD801, and 0x437 & 0x3FF is 0x37, giving 0xDC37.
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

// The bytes of an archiver's Info.plist in `shape`.
inline Bytes realInfoPlist(const RealShape& shape) {
  const std::string text = realInfoPlistText(shape);
  switch (shape.encoding) {
    case RealShape::Encoding::utf16LittleEndian:
      return utf16WithByteOrderMark(text, false);
    case RealShape::Encoding::utf16BigEndian:
      return utf16WithByteOrderMark(text, true);
    // UTF-8: the optional three-byte mark is prefixed to the text, then bytesOf copies the result
    // into bytes.
    default:
      return bytesOf((shape.byteOrderMark ? "\xEF\xBB\xBF" : "") + text);
  }
}

}  // namespace uk::test
