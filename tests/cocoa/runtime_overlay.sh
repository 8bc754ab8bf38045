#!/usr/bin/env bash
# Writes DIR/objc/runtime.h: GCC's Objective-C runtime header with the one
# change clang needs to read it as Objective-C++. Debian's GNUstep is built
# on GCC's runtime, and one inline function in its runtime.h reads a field
# through `id`, which clang refuses in Objective-C++; in the copy that access
# is cast, and its own includes name the originals. Put DIR first on the
# include path and GCC's include folder after it. Used by the Cocoa type
# check and by the GNUstep build.
#
# Usage: runtime_overlay.sh DIR
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 DIR" >&2
  exit 2
fi
runtime_include=$(gcc -print-file-name=include)
if [[ ! -f $runtime_include/objc/runtime.h ]]; then
  echo "GCC's objc/runtime.h is missing: run scripts/install-deps --test" >&2
  exit 1
fi
mkdir -p "$1/objc"
sed -e 's/return object->class_pointer;/return ((__bridge struct objc_object *)object)->class_pointer;/' \
  -e 's|#include "\([^"]*\)"|#include <objc/\1>|' \
  "$runtime_include/objc/runtime.h" >"$1/objc/runtime.h"
if ! grep -q "__bridge struct objc_object" "$1/objc/runtime.h"; then
  echo "objc/runtime.h changed shape; the overlay no longer applies" >&2
  exit 1
fi
