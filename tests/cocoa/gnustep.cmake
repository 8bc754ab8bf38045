# The Cocoa platform built on Linux against Debian's GNUstep Foundation and
# AppKit, so that its Objective-C++ runs in the tests (the "gnustep" preset).
# Included by the top-level CMakeLists.txt before platform/cocoa/platform.cmake,
# which takes UK_FOUNDATION, UK_APPKIT and UK_COCOA_ARC from here.
#
# GNUstep is not Apple's Foundation: what runs here proves our own
# Objective-C++ (conversions, the budget, error plumbing, the alerts' buttons,
# the flow), not Apple's frameworks. What GNUstep lacks of Apple's API is
# declared in apple_api_shim.h and supplied by the stand-ins beside it
# (foundation_stand_ins.mm, appkit_stand_ins.mm), all test code: the product
# sources are compiled unchanged.
if(APPLE)
  message(FATAL_ERROR "UK_GNUSTEP is the Linux build of the Cocoa platform; a Mac builds it natively")
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The GNUstep build compiles Objective-C++ with clang; configure with the gnustep preset")
endif()

enable_language(OBJCXX)
find_program(UK_GNUSTEP_CONFIG gnustep-config REQUIRED)
execute_process(COMMAND ${UK_GNUSTEP_CONFIG} --variable=GNUSTEP_SYSTEM_HEADERS
  OUTPUT_VARIABLE _uk_gnustep_headers OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${UK_GNUSTEP_CONFIG} --variable=GNUSTEP_SYSTEM_LIBRARIES
  OUTPUT_VARIABLE _uk_gnustep_libraries OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Debian 12 has GCC's Objective-C runtime only (libobjc4, no libobjc2), and
# its headers come with GCC; clang reads them through a copy of runtime.h
# with one change (runtime_overlay.sh), first on the include path.
execute_process(COMMAND gcc -print-file-name=include
  OUTPUT_VARIABLE _uk_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
set(_uk_overlay ${CMAKE_BINARY_DIR}/gnustep-runtime-overlay)
execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/runtime_overlay.sh ${_uk_overlay}
  COMMAND_ERROR_IS_FATAL ANY)

find_library(UK_GNUSTEP_BASE gnustep-base PATHS ${_uk_gnustep_libraries} REQUIRED)
find_library(UK_GNUSTEP_GUI gnustep-gui PATHS ${_uk_gnustep_libraries} REQUIRED)
# libobjc.so lies in GCC's own library folder.
execute_process(COMMAND gcc -print-file-name=libobjc.so
  OUTPUT_VARIABLE UK_GNUSTEP_OBJC OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${UK_GNUSTEP_OBJC}" OR NOT EXISTS "${UK_GNUSTEP_OBJC}")
  message(FATAL_ERROR "GCC's libobjc.so is missing: run scripts/install-deps --test")
endif()

# ARC needs a runtime that clang supports it on; GCC's is not one. Objects
# then leak, and nothing else changes for code written for ARC.
set(UK_COCOA_ARC -fno-objc-arc)

# Foundation as the Cocoa sources see it: GNUstep's headers and defines, the
# GCC runtime's code generation, and the declarations of the Apple calls it
# lacks, forced into every Objective-C++ file. glibc has no close-on-exec
# default flag for posix_spawn: the stand-in for its inherit action does the
# closing (foundation_stand_ins.mm), so the flag is 0 here.
add_library(uk_gnustep_foundation INTERFACE)
target_include_directories(uk_gnustep_foundation SYSTEM INTERFACE
  ${_uk_overlay} ${_uk_gnustep_headers} ${_uk_gcc_include})
target_compile_definitions(uk_gnustep_foundation INTERFACE
  GNUSTEP GNUSTEP_BASE_LIBRARY=1 GNU_GUI_LIBRARY=1 GNU_RUNTIME=1 _NATIVE_OBJC_EXCEPTIONS
  $<$<COMPILE_LANGUAGE:OBJCXX>:POSIX_SPAWN_CLOEXEC_DEFAULT=0>)
target_compile_options(uk_gnustep_foundation INTERFACE
  $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-runtime=gcc -fobjc-exceptions -fexceptions
    -fconstant-string-class=NSConstantString
    -include ${CMAKE_CURRENT_LIST_DIR}/apple_api_shim.h>)
target_link_libraries(uk_gnustep_foundation INTERFACE ${UK_GNUSTEP_BASE} ${UK_GNUSTEP_OBJC})

# The stand-ins are categories and plain functions that nothing names at link
# time; the whole archive goes in, or the linker would drop the categories.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UK_GNUSTEP_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_library(uk_foundation_stand_ins STATIC ${CMAKE_CURRENT_LIST_DIR}/foundation_stand_ins.mm)
target_link_libraries(uk_foundation_stand_ins PRIVATE uk_gnustep_foundation PkgConfig::UK_GNUSTEP_GIO)
add_library(uk_appkit_stand_ins STATIC ${CMAKE_CURRENT_LIST_DIR}/appkit_stand_ins.mm)
target_link_libraries(uk_appkit_stand_ins PRIVATE uk_gnustep_foundation ${UK_GNUSTEP_GUI})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/foundation_stand_ins.mm
  ${CMAKE_CURRENT_LIST_DIR}/appkit_stand_ins.mm PROPERTIES COMPILE_OPTIONS ${UK_COCOA_ARC})

set(UK_FOUNDATION uk_gnustep_foundation "$<LINK_LIBRARY:WHOLE_ARCHIVE,uk_foundation_stand_ins>")
set(UK_APPKIT ${UK_GNUSTEP_GUI} "$<LINK_LIBRARY:WHOLE_ARCHIVE,uk_appkit_stand_ins>")
