# The macOS platform: Foundation and AppKit, from Objective-C++ with ARC.
enable_language(OBJCXX)

# The deployment target is a cache variable set before project() in the
# top-level CMakeLists.txt, and Info.plist.in states it as the minimum; here
# only its floor is enforced: NSButton's setHasDestructiveAction: arrived in
# 11.0.
if(CMAKE_OSX_DEPLOYMENT_TARGET VERSION_LESS 11.0)
  message(FATAL_ERROR
    "CMAKE_OSX_DEPLOYMENT_TARGET is '${CMAKE_OSX_DEPLOYMENT_TARGET}'; the program needs 11.0 or later")
endif()

# NSApplication's activate, called where macOS 14 runs, is declared only in
# the macOS 14 SDK (Xcode 15): an older SDK would stop the build at alert.mm
# with an unknown selector, so the configure says so first. The SDK read is
# the one the compiler will use: the path CMake resolved from
# CMAKE_OSX_SYSROOT (a path, or a name such as "macosx"); without one, what
# the compiler picks by itself, which SDKROOT names or else xcrun's default.
# CMake 4.0 and later leave CMAKE_OSX_SYSROOT empty unless SDKROOT is set
# (CMAKE_OSX_SYSROOT's documentation, "Changed in version 4.0"), so this last
# case is the usual one there. The version is SDKSettings.json's, or xcrun's
# answer for that SDK; an SDK that states none is left to the compiler.
function(uk_check_macos_sdk)
  set(sdk "${_CMAKE_OSX_SYSROOT_PATH}")
  if(NOT sdk AND CMAKE_OSX_SYSROOT MATCHES "/")
    set(sdk "${CMAKE_OSX_SYSROOT}")
  endif()
  set(xcrun_sdk)
  if(NOT sdk AND CMAKE_OSX_SYSROOT)
    set(xcrun_sdk --sdk "${CMAKE_OSX_SYSROOT}")
  elseif(NOT sdk AND "$ENV{SDKROOT}" MATCHES "/")
    set(sdk "$ENV{SDKROOT}")
  elseif(NOT sdk AND NOT "$ENV{SDKROOT}" STREQUAL "")
    set(xcrun_sdk --sdk "$ENV{SDKROOT}")
  endif()
  if(NOT sdk)
    execute_process(COMMAND xcrun ${xcrun_sdk} --show-sdk-path
      OUTPUT_VARIABLE sdk OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      set(sdk)
    endif()
  endif()
  if(NOT sdk)
    message(STATUS "macOS SDK: not known before the build, left to the compiler")
    return()
  endif()

  set(version)
  if(EXISTS "${sdk}/SDKSettings.json")
    file(READ "${sdk}/SDKSettings.json" json)
    string(JSON version ERROR_VARIABLE json_error GET "${json}" Version)
    if(json_error)
      set(version)
    endif()
  endif()
  if(NOT version)
    execute_process(COMMAND xcrun --sdk "${sdk}" --show-sdk-version
      OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT version MATCHES "^[0-9]+(\\.[0-9]+)*$")
      set(version)
    endif()
  endif()
  if(NOT version)
    message(STATUS "macOS SDK: ${sdk}, which states no version; left to the compiler")
  elseif(version VERSION_LESS 14.0)
    message(FATAL_ERROR
      "The macOS SDK at ${sdk} is ${version}; the program needs the macOS 14 SDK "
      "or later (Xcode 15 or later)")
  else()
    message(STATUS "macOS SDK: ${sdk} (${version})")
  endif()
endfunction()
if(APPLE)
  uk_check_macos_sdk()
endif()

# On Linux the same sources are built against GNUstep for the tests
# (tests/cocoa/gnustep.cmake, read first), which gives these three instead.
if(NOT UK_GNUSTEP)
  find_library(UK_FOUNDATION Foundation REQUIRED)
  find_library(UK_APPKIT AppKit REQUIRED)
  set(UK_COCOA_ARC -fobjc-arc)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

# ARC belongs to each Objective-C++ file itself. An OBJCXX-only option on a
# target that also holds C++ files is lost under the Xcode generator, which
# builds such a target's flags from its C++ options, and the files would then
# compile without ARC and leak every object.
set_source_files_properties(${UK_COCOA_SOURCES} PROPERTIES COMPILE_OPTIONS ${UK_COCOA_ARC})

# Pure functions of their input (text equality, property-list parsing): the
# logic tests use these real ones beside the fake.
add_library(uk_platform_pure STATIC ${UK_COCOA_PURE_SOURCES})
target_link_libraries(uk_platform_pure PUBLIC uk_platform_values uk_property_list_guard
  ${UK_FOUNDATION})

# Everything that touches the system: files, the trash, processes, alerts. The
# bounded file read, the item attributes, the child processes and the
# kernel's spelling of a folder are the portable POSIX ones, as on Linux.
add_library(uk_platform STATIC ${UK_COCOA_SYSTEM_SOURCES} ${UK_POSIX_SOURCES})
target_link_libraries(uk_platform PUBLIC uk_platform_values uk_platform_pure ${UK_FOUNDATION}
  ${UK_APPKIT})

# The program is an application bundle, UninstallKellix.app, with its own
# Info.plist. The target is made after this file is read, so its bundle
# settings are applied once the top-level directory is done.
function(uk_make_application_bundle)
  set_target_properties(UninstallKellix PROPERTIES
    MACOSX_BUNDLE ON
    MACOSX_BUNDLE_INFO_PLIST ${PROJECT_SOURCE_DIR}/platform/cocoa/Info.plist.in)
endfunction()
cmake_language(DEFER CALL uk_make_application_bundle)
