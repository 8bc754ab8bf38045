#pragma once

// Where the platforms may differ and still keep the seam's promises. The
// contract tests are the same source on every platform; these constants
// name the few answers that depend on the system underneath.

#include <sys/stat.h>

#include <chrono>

namespace uk::test {

#if defined(__APPLE__)
inline constexpr bool kMac = true;
#else
inline constexpr bool kMac = false;
#endif

// The Cocoa platform built on Linux against GNUstep's Foundation and AppKit
// (the gnustep preset). What follows names, once each, where GNUstep answers
// otherwise than Apple's frameworks, with the GNUstep source that decides
// it; the Mac's own expectation is never changed for it.
#if defined(UK_GNUSTEP)
inline constexpr bool kGNUstep = true;
#else
inline constexpr bool kGNUstep = false;
#endif

// The platform files are the Cocoa ones: on a Mac, and on GNUstep.
inline constexpr bool kCocoa = kMac || kGNUstep;

// A Linux file name is bytes. APFS, where a Mac's temporary folder lives,
// keeps names as valid UTF-8 and finds a name whatever its normalisation:
// "café" precomposed and decomposed are one item there, and invalid UTF-8
// cannot be a name.
inline constexpr bool kFileNamesAreBytes = !kMac;

// GLib's home folder is HOME when that is an absolute path; Foundation's comes
// from the user database, with HOME only its last resort (GNUstep's too:
// NSHomeDirectoryForUser in NSPathUtilities.m).
inline constexpr bool kHomeFollowsTheHomeVariable = !kCocoa;

// GNUstep differences in reading property lists (gnustep-base 1.28):
//
// Its booleans are the two shared NSBoolNumber objects, whose objCType is
// @encode(BOOL), "C" on GCC's runtime (-[NSBoolNumber objCType], NSNumber.m),
// where Apple's CFBoolean answers "c": the converter, which tells booleans by
// Apple's answer, reads them as the integers 1 and 0.
inline constexpr bool kBooleansReadAsIntegers = kGNUstep;
// An integer above the signed 64-bit range: its XML reader takes integer text
// through strtoll, which saturates (-[GSXMLPListParser
// parser:didEndElement:...], NSPropertyList.m), and its binary reader raises
// on an integer longer than 8 bytes (-[GSBinaryPLParser objectAtIndex:]), so
// the whole list is refused.
inline constexpr bool kReadsUnsignedBeyondSigned = !kGNUstep;
// It takes bytes for XML only when they start with "<?" (+[NSPropertyListSerialization
// propertyListWithData:options:format:error:]): a list without the XML
// declaration goes to its OpenStep reader, which refuses it.
inline constexpr bool kReadsXmlWithoutDeclaration = !kGNUstep;
// For the same reason it refuses XML that starts with a byte order mark, in
// UTF-8 or UTF-16, where Apple's reader skips the mark and decodes by it
// (encodingForXMLData, CFPropertyList.c).
inline constexpr bool kReadsXmlAfterByteOrderMark = !kGNUstep;
// Its XML reader gathers text only from parser:foundCharacters:
// (GSXMLPListParser); the XML parser under it hands a CDATA section to
// parser:foundCDATA: alone (NSXMLParser.m), so a key spelt partly in CDATA
// reads as another key.
inline constexpr bool kReadsCdataInText = !kGNUstep;

// GNUstep's isEqualToString: is not a literal comparison (isEqual_u in
// GSString.m compares without NSLiteralSearch, and GSeq.h's normalisation
// sorts marks of one combining class by code point), so two such marks in
// either order compare equal there, where Apple's compares code unit for
// code unit.
inline constexpr bool kLiteralStringEquality = !kGNUstep;

// The modification time that lstat reports.
inline std::chrono::nanoseconds modificationTime(const struct stat& status) {
#if defined(__APPLE__)
  const timespec& time = status.st_mtimespec;
#else
  const timespec& time = status.st_mtim;
#endif
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace uk::test
