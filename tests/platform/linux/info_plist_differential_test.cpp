// A differential check of the Linux property-list reader against CPython's
// plistlib: generated Info.plist files, many of them mutated, are read by
// both. Every input that our reader accepts with the three genuine values
// must give the same three values in the reference. Where plistlib is more
// lenient than Foundation our refusal is right, so only our acceptances are
// checked.
//
// The run is bounded for ctest; for a longer one set
// UK_PLIST_DIFFERENTIAL_INPUTS (and UK_PLIST_DIFFERENTIAL_SEED for other
// inputs) and run only this test:
//   UK_PLIST_DIFFERENTIAL_INPUTS=2000000 platform_tests --gtest_filter='PlistlibDifferential.*'

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "platform/property_list.h"
#include "tests/platform/divergent_property_lists.h"
#include "tests/platform/hostile_property_lists.h"
#include "tests/platform/real_info_plists.h"

namespace uk::platform {
namespace {

constexpr const char* kKeys[] = {"CFBundleIdentifier", "CFBundleExecutable", "CFBundlePackageType"};
constexpr const char* kGenuine[] = {"test.kellix.Archiver", "Kellix", "APPL"};

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// Writes random Info.plist files in the XML subset and outside it.
class Generator {
 public:
  // The generator draws every random choice from this one engine in a fixed order, so the same
  // seed always produces the same sequence of inputs.
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  // Returns a value from 0 to n - 1 inclusive, so n must be at least 1. Every caller here passes a
  // positive count or the size of a non-empty text.
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  // N is deduced from the array type, so any fixed array of options can be passed without giving
  // its length.
  template <typename T, std::size_t N>
  const T& pick(const T (&options)[N]) {
    return options[below(N)];
  }

  // White space and comments, as Apple's writers and people put them.
  std::string gap() {
    // Some gaps hold comments containing a quote and a ">", so a reader that ends a comment early,
    // or tracks quotes inside comments, sees different markup.
    static const char* const kGaps[] = {
        "", "\n", "\n\t", "\n\t\t", " ", "\r\n", "\t \n", "<!-- a -->", "\n<!-- \" ' > -->\n"};
    // Seventy percent of gaps are the usual "\n\t". The rest are drawn evenly from kGaps, which
    // also contains "\n\t".
    return chance(0.7) ? "\n\t" : pick(kGaps);
  }

  // `text` written with references and CDATA sections here and there.
  std::string spelled(std::string_view text) {
    std::string out;
    // Bytes at or above 0x80 are always copied as they are, so multi-byte UTF-8 sequences are
    // never split into references. Each ASCII byte has a 15% chance of being spelt another way.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80 || !chance(0.15)) {
        // A literal "&" or "<" must be escaped to stay well formed. For example, "a<b" becomes
        // "a&lt;b".
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, static_cast<char>(c));
        continue;
      }
      char buffer[16];
      // Case 0 gives a decimal reference, case 1 a hex reference in random letter case, case 2 a
      // one-byte CDATA section, and case 3 the plain escaped byte again.
      switch (below(4)) {
        case 0:
          // For example, 'A' (65) becomes "&#65;". The 16-byte buffer easily holds the longest
          // form, "&#xFF;".
          std::snprintf(buffer, sizeof buffer, "&#%u;", c);
          out += buffer;
          break;
        case 1:
          std::snprintf(buffer, sizeof buffer, chance(0.5) ? "&#x%x;" : "&#x%X;", c);
          out += buffer;
          break;
        case 2:
          out += "<![CDATA[" + std::string(1, static_cast<char>(c)) + "]]>";
          break;
        default:
          out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, static_cast<char>(c));
      }
    }
    return out;
  }

  // The depth limits nesting. Below depth 3 all ten cases can occur. From depth 3 on, below(8)
  // leaves out cases 8 and 9, the nested array and dictionary, so recursion always ends.
  std::string value(int depth) {
    // Now and then a value just outside the subset, as people write them.
    if (chance(0.03)) return pick(kNearMisses);
    switch (below(depth > 2 ? 8 : 10)) {
      case 0:
        return "<string>" + spelled(pick(kTexts)) + "</string>";
      case 1:
        return pick(kIntegers);
      case 2:
        return pick(kReals);
      case 3:
        return chance(0.5) ? "<date>2024-02-29T12:34:56Z</date>"
                           : "<date>1999-12-31T23:59:59Z</date>";
      case 4:
        return chance(0.5) ? "<data>\n\tAAEC/w==\n\t</data>" : "<data></data>";
      case 5:
        return chance(0.5) ? "<true/>" : "<false/>";
      case 6:
        return chance(0.5) ? "<array/>" : "<dict/>";
      case 7:
        return "<string/>";
      case 8: {
        std::string out = "<array>";
        // An array holds zero to three values, each preceded by a gap and generated one level
        // deeper.
        for (std::size_t i = below(4); i > 0; --i) out += gap() + value(depth + 1);
        return out + gap() + "</array>";
      }
      default:
        // Only draw 9 reaches this branch. It yields a nested dictionary without the identifying
        // keys.
        return dictionary(depth + 1, false);
    }
  }

  // When identifying is set, the dictionary always holds the three keys of kKeys, with extra
  // entries shuffled among them. At depth 0 there are zero to five extra entries, and deeper there
  // are zero to two.
  std::string dictionary(int depth, bool identifying) {
    std::vector<std::string> entries;
    if (identifying) {
      for (std::size_t i = 0; i < 3; ++i) {
        std::string genuine = kGenuine[i];
        // One time in ten the executable becomes U+212A KELVIN SIGN followed by "ellix". This
        // looks like "Kellix" but is not equal to it byte for byte, so the reader's comparison
        // decides the outcome.
        if (i == 1 && chance(0.1))
          genuine =
              "\xE2\x84\xAA"
              "ellix";  // KELVIN SIGN
        entries.push_back("<key>" + spelled(kKeys[i]) + "</key>" + gap() + "<string>" +
                          spelled(genuine) + "</string>");
        // A repeated key, before or after the genuine one: every reader
        // keeps the last value.
        if (chance(0.05)) {
          // The shuffle below places this "other" entry either before or after the genuine one.
          entries.push_back("<key>" + spelled(kKeys[i]) + "</key><string>other</string>");
        }
      }
    }
    // Keys for the extra entries come from kTexts, so an extra key can match a text such as
    // "Kellix" but never one of the three identifying keys.
    for (std::size_t i = below(depth == 0 ? 6 : 3); i > 0; --i) {
      const std::string key = spelled(pick(kTexts));
      entries.push_back("<key>" + key + "</key>" + gap() + value(depth));
      // An unrelated key written twice, as real lists have them.
      if (chance(0.05)) entries.push_back("<key>" + key + "</key>" + gap() + value(depth));
    }
    // A Fisher–Yates shuffle, so the identifying keys, their repeats and the extra keys can appear
    // in any order.
    for (std::size_t i = entries.size(); i > 1; --i) {
      std::swap(entries[i - 1], entries[below(i)]);
    }
    // Only a non-identifying dictionary with no drawn entries can be empty. It is written in
    // self-closing form.
    if (entries.empty()) return "<dict/>";
    std::string out = "<dict>";
    for (const std::string& entry : entries) out += gap() + entry;
    return out + gap() + "</dict>";
  }

  // Five percent of lists start with a UTF-8 byte order mark. Eighty percent use the first
  // declaration and the first document type. Otherwise one of each is drawn, and the empty string,
  // meaning none, is among the choices.
  std::string infoPlist() {
    static const char* const kDeclarations[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "<?xml version=\"1.0\"?>\n",
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n",
        "<?xml version=\"1.0\" standalone=\"no\"?>\n", ""};
    static const char* const kDocumentTypes[] = {
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n",
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n",
        "<!DOCTYPE plist SYSTEM \"file://localhost/System/Library/DTDs/PropertyList.dtd\">\n",
        "<!DOCTYPE plist>\n", ""};
    static const char* const kPlistTags[] = {"<plist version=\"1.0\">", "<plist>",
                                             "<plist version=\"0.9\">"};
    return std::string(chance(0.05) ? "\xEF\xBB\xBF" : "") +
           (chance(0.8) ? kDeclarations[0] : pick(kDeclarations)) +
           (chance(0.8) ? kDocumentTypes[0] : pick(kDocumentTypes)) + pick(kPlistTags) + "\n" +
           dictionary(0, true) + "\n</plist>\n";
  }

  // One edit, sometimes two or three, of the kinds that found differences before:
  // markup and quotes inserted anywhere, cuts, copies and changed bytes.
  void mutate(std::string& text) {
    static const char* const kTokens[] = {"<?a \"?>",
                                          "\"",
                                          "'",
                                          "<!-- x -->",
                                          "<![CDATA[x]]>",
                                          "&#X41;",
                                          "&#x41;",
                                          "&#65;",
                                          "&amp;",
                                          "&lt;",
                                          "<key>CFBundlePackageType</key><string></string>",
                                          "<key>CFBundleIdentifier</key><string>x</string>",
                                          "</dict>",
                                          "<dict>",
                                          "</string>",
                                          "<string>",
                                          " encoding=\"macintosh\"",
                                          " a=\"b\"",
                                          " a='\"'",
                                          " a=\">\"",
                                          ">",
                                          "<",
                                          "\xEF\xBB\xBF",
                                          "\t",
                                          "\r\n",
                                          " ",
                                          "<!DOCTYPE plist []>",
                                          "]]>",
                                          "--",
                                          "<true/>",
                                          "<integer>1</integer>",
                                          "\xE2\x84\xAA",
                                          "/",
                                          "?>",
                                          "<!--",
                                          "-->",
                                          "&",
                                          ";",
                                          "<plist>",
                                          "</plist>",
                                          "<key>",
                                          "</key>",
                                          "<array>",
                                          "</array>",
                                          "\x01",
                                          "&#0;",
                                          "&#xD800;",
                                          "0",
                                          "00",
                                          "+",
                                          "-",
                                          "x",
                                          "e",
                                          ".",
                                          "T",
                                          "Z",
                                          "=",
                                          "\n",
                                          "\r"};
    // Seventy percent of texts get one edit, and the rest get two or three. The loop stops early
    // once the text is empty, because below(0) would be out of range.
    for (std::size_t edits = chance(0.7) ? 1 : 2 + below(2); edits > 0 && !text.empty(); --edits) {
      // The position ranges from 0 to size, so insertions can land at the very end. An erase or
      // overwrite at size changes nothing.
      const std::size_t at = below(text.size() + 1);
      switch (below(7)) {
        case 5:
        case 6: {
          // Next to markup, where the reader decides most.
          const std::size_t tag = text.find_first_of("<>", at);
          // A token goes just before the next "<" or just after the next ">", counting from the
          // position. When there is no such character after the position, the text is left
          // unchanged.
          if (tag != std::string::npos) text.insert(tag + (text[tag] == '>'), pick(kTokens));
          break;
        }
        case 0:
        case 1:
          text.insert(at, pick(kTokens));
          break;
        case 2:
          // Removes one to eight bytes. std::string::erase clamps the count at the end of the
          // text.
          text.erase(at, 1 + below(8));
          break;
        case 3: {
          // Copies one to twenty-four bytes from anywhere in the text to the position. substr
          // clamps a run that would pass the end.
          const std::size_t from = below(text.size());
          text.insert(at, text.substr(from, 1 + below(24)));
          break;
        }
        default:
          // Overwrites one byte with a random ASCII byte from 0 to 127, never a byte of 128 or
          // above.
          if (at < text.size()) text[at] = static_cast<char>(below(128));
      }
    }
  }

  // A random byte changed, inserted or removed.
  void mutateBytes(test::Bytes& bytes) {
    // Binary lists get one to three edits. The position stays below the size, so no byte is ever
    // appended after the last one.
    for (std::size_t edits = 1 + below(3); edits > 0 && !bytes.empty(); --edits) {
      const std::size_t at = below(bytes.size());
      switch (below(3)) {
        case 0:
          bytes[at] = static_cast<std::uint8_t>(below(256));
          break;
        case 1:
          // Flips exactly one bit, which can turn a valid length, reference or offset into a
          // nearby wrong one.
          bytes[at] ^= static_cast<std::uint8_t>(1u << below(8));
          break;
        default:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       static_cast<std::uint8_t>(below(256)));
      }
    }
  }

 private:
  // The texts include markup characters and quotes, a precomposed and a combining "é", a four-byte
  // character, surrounding spaces and "]]". Each of these is one a reader may decode or compare
  // differently.
  static constexpr const char* kTexts[] = {"CFBundleName",
                                           "Kellix",
                                           "",
                                           "en",
                                           "1.0",
                                           "a < b & c > d",
                                           "\"quoted\" 'text'",
                                           "Caf\xC3\xA9",
                                           "e\xCC\x81",
                                           "\xF0\x9F\x93\xA6",
                                           " spaced ",
                                           "]]"};
  static constexpr const char* kIntegers[] = {
      "<integer>0</integer>",  "<integer>-7</integer>",  "<integer>18446744073709551615</integer>",
      "<integer>-0</integer>", "<integer>108</integer>", "<integer>-1017</integer>"};
  // These values sit just outside the forms accepted as integers, reals, dates, data, booleans and
  // strings. Readers may disagree on whether to refuse them.
  static constexpr const char* kNearMisses[] = {"<integer>010</integer>",
                                                "<integer>0x10</integer>",
                                                "<integer>+5</integer>",
                                                "<integer> 5</integer>",
                                                "<integer>5 </integer>",
                                                "<integer>-</integer>",
                                                "<integer>99999999999999999999</integer>",
                                                "<real>1,5</real>",
                                                "<real>1e</real>",
                                                "<real>nan</real>",
                                                "<real>inf</real>",
                                                "<real> 1</real>",
                                                "<date>2024-1-01T00:00:00Z</date>",
                                                "<date>2024-01-01T00:00:00</date>",
                                                "<date>2024-02-30T00:00:00Z</date>",
                                                "<date>1900-01-01T00:00:00Z</date>",
                                                "<data>AA=A</data>",
                                                "<data>A</data>",
                                                "<data>AA!=</data>",
                                                "<true></true>",
                                                "<string>a<!-- b -->c</string>"};
  static constexpr const char* kReals[] = {"<real>2.5</real>", "<real>-0.5e-3</real>",
                                           "<real>1</real>", "<real>.5</real>"};

  std::mt19937_64 random_;
};

// Writes two lowercase hex digits per byte. For example, "AP" becomes "4150". This keeps tabs,
// line breaks and non-ASCII bytes in a value from disturbing the tab-separated answer lines.
std::string hex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

// XML text with every CR LF and lone CR as a line feed, as the reference
// writes it too: expat turns most line breaks into line feeds, Foundation and
// libplist keep them. Binary text stays as it is.
std::string withLineFeeds(const std::string& text, bool xml) {
  if (!xml) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR followed by LF is dropped, and the next pass copies the LF. A lone CR becomes LF. For
    // example, "a\r\nb\rc" becomes "a\nb\nc".
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// The whole tree in the canonical form of plistlib_reference.py.
std::string canonical(const PropertyList& list, bool xml) {
  // Each value is written with a type letter: k for keys, s strings, i integers, r reals, t and f
  // booleans, d dates and x data. Dictionaries and arrays are bracketed, with every item followed
  // by a comma. The answer line must carry exactly this text for a match.
  std::string out;
  std::visit(
      [&out, xml](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, PlistDictionary>) {
          std::vector<std::pair<std::string, std::string>> entries;
          for (const auto& [key, item] : value) {
            // Keys are normalised before sorting, so the order matches keys whose line breaks were
            // normalised in the same way.
            entries.emplace_back(withLineFeeds(key, xml), canonical(item, xml));
          }
          // The sort is stable, so keys that compare equal, for example after line-break
          // normalisation, keep their original relative order.
          std::stable_sort(entries.begin(), entries.end(),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
          out += "{";
          for (const auto& [key, item] : entries) out += "k" + hex(key) + ":" + item + ",";
          out += "}";
        } else if constexpr (std::is_same_v<T, PlistArray>) {
          out += "[";
          for (const PropertyList& item : value) out += canonical(item, xml) + ",";
          out += "]";
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += "s" + hex(withLineFeeds(value, xml));
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          // Integers print as their unsigned 64-bit pattern. So -7 prints as 18446744073709551609,
          // and -1 would print as 18446744073709551615, the same as that large integer.
          out += "i" + std::to_string(static_cast<std::uint64_t>(value));
        } else if constexpr (std::is_same_v<T, double>) {
          char bits[24];
          // A real prints as its raw 64-bit pattern, so -0.0 and 0.0 stay distinct. For example,
          // 2.5 becomes r4004000000000000.
          std::snprintf(bits, sizeof bits, "r%016llx",
                        static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
          out += bits;
        } else if constexpr (std::is_same_v<T, bool>) {
          out += value ? "t" : "f";
        } else if constexpr (std::is_same_v<T, PlistDate>) {
          // A date is compared as its seconds since the reference date, rounded to the nearest
          // whole second.
          out += "d" + std::to_string(std::llround(value.secondsSinceReferenceDate));
        } else {
          // The remaining alternative is data, written as the hex of its bytes.
          out += "x" + hex(std::string(value.bytes.begin(), value.bytes.end()));
        }
      },
      list.value);
  return out;
}

// Our three values and the canonical tree, when the reader accepts the list
// as genuine.
std::optional<std::vector<std::string>> genuineValues(const test::Bytes& bytes) {
  // A list counts as genuine only if it parses, its top level is a dictionary, and all three keys
  // hold strings that pass textEqual against the genuine values. Any failure returns nullopt, so
  // the input is skipped.
  const std::optional<PropertyList> list = propertyListWithData(bytes);
  if (!list) return std::nullopt;
  const auto* dictionary = std::get_if<PlistDictionary>(&list->value);
  if (dictionary == nullptr) return std::nullopt;
  std::vector<std::string> values;
  for (std::size_t i = 0; i < 3; ++i) {
    auto found = dictionary->find(kKeys[i]);
    if (found == dictionary->end()) return std::nullopt;
    const auto* text = std::get_if<std::string>(&found->second.value);
    // The stored text is kept rather than the genuine constant, so the reference must report the
    // same bytes.
    if (text == nullptr || !textEqual(*text, kGenuine[i])) return std::nullopt;
    values.push_back(*text);
  }
  // The fourth element is the canonical tree. Only inputs that do not start with the "bplist00"
  // magic are treated as XML and get line-break normalisation.
  values.push_back(
      canonical(*list, !std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
                            .starts_with("bplist00")));
  return values;
}

// A missing fixture records a failure but yields empty bytes. mutateBytes then leaves those bytes
// empty, and the run goes on.
test::Bytes fixture(const std::string& name) {
  std::ifstream file(std::string(UK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return test::Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(PlistlibDifferential, EveryListWeReadAsGenuineReadsTheSameInPlistlib) {
  // By default the run uses 60000 inputs and a fixed seed, so a ctest run is repeatable.
  const std::uint64_t inputs = fromEnvironment("UK_PLIST_DIFFERENTIAL_INPUTS", 60000);
  const std::uint64_t seed = fromEnvironment("UK_PLIST_DIFFERENTIAL_SEED", 20261210);
  Generator generator(seed);
  const test::Bytes binarySeeds[] = {fixture("Info.binary.plist"),
                                     fixture("Info.plistlib.binary.plist")};

  // Every input we accept as genuine goes to the reference, with our values.
  const std::filesystem::path records =
      std::filesystem::temp_directory_path() / ("plist_differential_" + std::to_string(getpid()));
  std::ofstream out(records, std::ios::binary);
  std::vector<std::vector<std::string>> ours;
  std::vector<std::string> sent;
  std::uint64_t xmlInputs = 0, binaryInputs = 0, mutatedAccepted = 0;
  for (std::uint64_t i = 0; i < inputs; ++i) {
    test::Bytes bytes;
    bool mutated = true;
    // Every twentieth input (i = 19, 39, ...) is one of the two binary fixtures with random byte
    // edits. Binary inputs always count as mutated.
    if (i % 20 == 19) {
      bytes = binarySeeds[generator.below(2)];
      generator.mutateBytes(bytes);
      ++binaryInputs;
    } else {
      std::string xml = generator.infoPlist();
      // A quarter of the XML inputs are left unedited. They still count as inputs and can still be
      // accepted.
      mutated = generator.chance(0.75);
      if (mutated) generator.mutate(xml);
      bytes = test::bytesOf(xml);
      // Now and then the whole list in UTF-16, after its byte order mark,
      // declared so (expat holds the declaration to the mark).
      if (generator.chance(0.03) && !xml.starts_with("\xEF\xBB\xBF")) {
        // Both spellings are 16 characters long, so the replacement length of 16 covers each one
        // exactly. Only the first occurrence of each spelling is replaced.
        for (const char* utf8 : {"encoding=\"UTF-8\"", "encoding='utf-8'"}) {
          const std::size_t declared = xml.find(utf8);
          if (declared != std::string::npos) xml.replace(declared, 16, "encoding=\"UTF-16\"");
        }
        bytes = test::utf16WithByteOrderMark(xml, generator.chance(0.5));
      }
      ++xmlInputs;
    }
    // Refused inputs never reach the reference. Only our acceptances are compared.
    std::optional<std::vector<std::string>> values = genuineValues(bytes);
    if (!values) continue;
    if (mutated) ++mutatedAccepted;
    // Each record is a 4-byte big-endian length followed by that many bytes. The length holds only
    // the low 32 bits of the size.
    const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
    const char length[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                            static_cast<char>(size >> 8), static_cast<char>(size)};
    out.write(length, 4);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    // ours and sent grow in the same order as the records, so the nth answer line belongs to
    // ours[n] and sent[n].
    ours.push_back(std::move(*values));
    sent.emplace_back(bytes.begin(), bytes.end());
  }
  out.close();

  const std::filesystem::path script =
      std::filesystem::path(__FILE__).parent_path() / "plistlib_reference.py";
  const std::string command = "python3 '" + script.string() + "' '" + records.string() + "'";
  // The unique_ptr closes the pipe through pclose if the test returns early.
  std::unique_ptr<FILE, int (*)(FILE*)> reference(popen(command.c_str(), "r"), &pclose);
  ASSERT_TRUE(reference);
  std::string answers;
  char buffer[1 << 16];
  // All of the reference's output is read up to end of file before its exit status is checked.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, reference.get())) > 0;) {
    answers.append(buffer, n);
  }
  // release hands the stream to this pclose, so the exit status can be checked and the deleter
  // does not close the stream a second time.
  EXPECT_EQ(pclose(reference.release()), 0);
  std::filesystem::remove(records);

  std::istringstream lines(answers);
  std::string line;
  std::size_t index = 0, differences = 0, otherValues = 0, otherTrees = 0;
  // Comparison stops at the shorter of the answers and the records. The check after the loop
  // catches a reference that answered fewer inputs.
  for (; std::getline(lines, line) && index < ours.size(); ++index) {
    std::string expected = "ok";
    for (std::size_t i = 0; i < 3; ++i) expected += "\t" + hex(ours[index][i]);
    const std::string tree = "\t" + ours[index][3];
    if (line == expected + tree) continue;
    // A line that agrees on the three values but not the tree counts as a tree difference. Any
    // other "ok" line counts as a value difference. Lines that are not "ok", such as refusals,
    // count only in the total.
    if (line.starts_with(expected + "\t")) {
      ++otherTrees;
    } else if (line.starts_with("ok")) {
      ++otherValues;
    }
    // Only the first five differences are reported in full, with the input that caused them.
    if (++differences <= 5) {
      ADD_FAILURE() << "plistlib reads otherwise (" << line << ") than we do (" << expected << tree
                    << ") in:\n"
                    << sent[index];
    }
  }
  EXPECT_EQ(index, ours.size()) << "the reference answered for fewer inputs";
  EXPECT_EQ(differences, 0u);
  // Not a check: the counts of the run, for the record.
  std::printf(
      "plistlib differential, seed %llu: %llu inputs (%llu XML, %llu binary), %zu read "
      "as genuine (%llu of them mutated), %zu differences (%zu in the three values, %zu "
      "elsewhere in the tree)\n",
      static_cast<unsigned long long>(seed), static_cast<unsigned long long>(inputs),
      static_cast<unsigned long long>(xmlInputs), static_cast<unsigned long long>(binaryInputs),
      ours.size(), static_cast<unsigned long long>(mutatedAccepted), differences, otherValues,
      otherTrees);
}

// plistlib's answer line (see plistlib_reference.py) for each list.
std::vector<std::string> plistlibAnswers(const std::vector<test::Bytes>& lists) {
  const std::filesystem::path records =
      std::filesystem::temp_directory_path() / ("plist_twins_" + std::to_string(getpid()));
  {
    // The stream lives in its own scope, so it is flushed and closed before Python opens the file.
    std::ofstream out(records, std::ios::binary);
    for (const test::Bytes& bytes : lists) {
      const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
      const char length[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                              static_cast<char>(size >> 8), static_cast<char>(size)};
      out.write(length, 4);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    }
  }
  const std::filesystem::path script =
      std::filesystem::path(__FILE__).parent_path() / "plistlib_reference.py";
  const std::string command = "python3 '" + script.string() + "' '" + records.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> reference(popen(command.c_str(), "r"), &pclose);
  std::string answers;
  char buffer[1 << 16];
  // If popen failed, the loop is skipped and no lines are returned. The caller's size assertion
  // then fails.
  for (std::size_t n;
       reference && (n = std::fread(buffer, 1, sizeof buffer, reference.get())) > 0;) {
    answers.append(buffer, n);
  }
  std::filesystem::remove(records);
  std::vector<std::string> lines;
  std::istringstream in(answers);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lists where plistlib, like libplist, reads what CoreFoundation reads
// otherwise (CFBinaryPList.c's __CFBinaryPlistGetTopLevelInfo and
// __CFBinaryPlistCreateObjectFiltered, CFPropertyList.c's XML reader): the
// verdict follows CoreFoundation, so each forged member is refused here
// whatever plistlib says, and each twin reads with the genuine values both
// here and in plistlib, an independent reader.
TEST(PlistlibDifferential, DivergentListsFollowCoreFoundation) {
  // Only the genuine twins go to plistlib. Forged members are checked against our reader alone,
  // because plistlib may read them otherwise.
  std::vector<test::Bytes> twins;
  for (const test::DivergentList& list : test::divergentPropertyLists()) {
    // Our reader must refuse each forged member and accept its twin.
    EXPECT_FALSE(genuineValues(list.forged)) << list.name;
    EXPECT_TRUE(genuineValues(list.genuine)) << list.name;
    twins.push_back(list.genuine);
  }
  const std::vector<std::string> answers = plistlibAnswers(twins);
  ASSERT_EQ(answers.size(), twins.size());
  std::string expected = "ok";
  for (const char* value : kGenuine) expected += "\t" + hex(value);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Twins are added in the order of divergentPropertyLists, so answer i belongs to the list of
    // the same index. The trailing tab lets the canonical tree differ.
    EXPECT_TRUE(answers[i].starts_with(expected + "\t"))
        << test::divergentPropertyLists()[i].name << ": " << answers[i];
  }
}

}  // namespace
}  // namespace uk::platform
