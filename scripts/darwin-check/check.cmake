# cmake -DBUILD_DIR=<dir> -DSOURCE_DIR=<dir> -DTARGET=<deployment target> -DARCHS=<a,b> -P check.cmake
# Asserts what a Mac configuration put on its command lines (compile_commands.json and
# build.ninja): every compile line carries exactly the expected deployment target and architectures
# and none is built over the stand-in, and every shipped artefact links only what the table below
# allows. Prints one line per finding.

cmake_policy(VERSION 3.25)

# Compile lines: sources under a prefix that need a deployment target of their own; every other
# source is the product's and needs TARGET. Rows: "<source prefix>|<deployment target>".
set(compile_rules "belvane/|12.0")

# Shipped artefacts: "<path in the build>|<deployment target>|<frameworks allowed, comma-separated>|
# <link flags required, comma-separated>". Nothing else may be linked but static libraries.
# A loadable module would read e.g.
#   "<dir>/<name>.node|12.0|Foundation,UserNotifications|-undefined dynamic_lookup"
set(link_rules
  "kiv-computer-use/src/main/kiv-computer-use|${TARGET}|ApplicationServices,CoreFoundation,CoreGraphics|"
  "belvane/belvane.node|12.0|Foundation,UserNotifications|-undefined,dynamic_lookup")

string(REPLACE "," ";" want_archs "${ARCHS}")
list(SORT want_archs)
set(failures 0)
macro(fail text)
  message("darwin-check: ${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# The one deployment target and the set of architectures that a command line asks for.
function(read_flags line out_target out_archs)
  string(REGEX MATCHALL "-mmacosx-version-min=[0-9.]+" found "${line}")
  list(TRANSFORM found REPLACE "-mmacosx-version-min=" "")
  list(REMOVE_DUPLICATES found)
  string(REGEX MATCHALL "-arch [A-Za-z0-9_]+" archs "${line}")
  list(TRANSFORM archs REPLACE "-arch " "")
  list(SORT archs)
  set(${out_target} "${found}" PARENT_SCOPE)
  set(${out_archs} "${archs}" PARENT_SCOPE)
endfunction()

# A finding for each way a command line misses the deployment target or the architectures.
macro(expect_flags what line want_target)
  read_flags("${line}" got_target got_archs)
  if(NOT got_target STREQUAL "${want_target}")
    fail("${what}: deployment target '${got_target}', expected ${want_target}")
  endif()
  if(NOT got_archs STREQUAL want_archs)
    fail("${what}: architectures '${got_archs}', expected ${want_archs}")
  endif()
endmacro()

# Compile lines.
file(READ "${BUILD_DIR}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
if(count EQUAL 0)
  fail("no compile lines in ${BUILD_DIR}")
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  string(JSON line GET "${commands}" ${i} command)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  set(want "${TARGET}")
  foreach(rule IN LISTS compile_rules)
    string(REPLACE "|" ";" rule "${rule}")
    list(GET rule 0 prefix)
    list(GET rule 1 rule_target)
    string(FIND "${relative}" "${prefix}" at)
    if(at EQUAL 0)
      set(want "${rule_target}")
    endif()
  endforeach()
  # scripts/lint.sh keeps the sources free of what Apple's libc++ lacks on old targets; it reads
  # these extensions, so a product source of another kind would escape it.
  file(RELATIVE_PATH in_build "${BUILD_DIR}" "${file}")
  if(in_build MATCHES "^\\.\\./" AND NOT relative MATCHES "\\.(h|hpp|cpp|cc|mm)$")
    fail("${relative}: a product source that scripts/lint.sh does not read")
  endif()
  if(line MATCHES "KIV_AX_USE_MACSIM")
    fail("${relative}: the Mac product is compiled over the stand-in (KIV_AX_USE_MACSIM)")
  endif()
  expect_flags("${relative}" "${line}" "${want}")
endforeach()

# Link lines: a build statement and its indented variables, up to the next blank line.
file(STRINGS "${BUILD_DIR}/build.ninja" ninja)
foreach(rule IN LISTS link_rules)
  string(REPLACE "|" ";" rule "${rule}")
  list(GET rule 0 artefact)
  list(GET rule 1 rule_target)
  list(GET rule 2 allowed)
  list(GET rule 3 required)
  string(REPLACE "," ";" allowed "${allowed}")
  string(REPLACE "," ";" required "${required}")
  set(inside FALSE)
  set(flags "")
  set(libraries "")
  set(seen FALSE)
  foreach(text IN LISTS ninja)
    if(text MATCHES "^build ([^:]+):" AND CMAKE_MATCH_1 STREQUAL artefact)
      set(inside TRUE)
      set(seen TRUE)
    elseif(inside AND text MATCHES "^  (FLAGS|ARCH_FLAGS|LINK_FLAGS) = (.*)$")
      string(APPEND flags " ${CMAKE_MATCH_2}")
    elseif(inside AND text MATCHES "^  LINK_LIBRARIES = (.*)$")
      set(libraries "${CMAKE_MATCH_1}")
    elseif(inside AND NOT text MATCHES "^  ")
      set(inside FALSE)
    endif()
  endforeach()
  if(NOT seen)
    fail("${artefact}: no link statement in build.ninja")
    continue()
  endif()
  expect_flags("${artefact} (link)" "${flags}" "${rule_target}")
  foreach(flag IN LISTS required)
    string(FIND "${flags} ${libraries}" "${flag}" at)
    if(at EQUAL -1)
      fail("${artefact}: link line lacks ${flag}")
    endif()
  endforeach()
  # What is linked: static archives, and frameworks from the allowed list; no dylib, no -l.
  string(REGEX MATCHALL "-framework [A-Za-z0-9_]+" frameworks "${libraries}")
  string(REGEX REPLACE "-framework [A-Za-z0-9_]+" "" rest "${libraries}")
  separate_arguments(rest UNIX_COMMAND "${rest}")
  foreach(framework IN LISTS frameworks)
    string(REPLACE "-framework " "" framework "${framework}")
    if(NOT framework IN_LIST allowed)
      fail("${artefact}: links framework ${framework}, allowed: ${allowed}")
    endif()
  endforeach()
  # The words of the required flags (e.g. "-undefined dynamic_lookup") may stand there too.
  set(required_words "")
  foreach(flag IN LISTS required)
    separate_arguments(words UNIX_COMMAND "${flag}")
    list(APPEND required_words ${words})
  endforeach()
  foreach(item IN LISTS rest)
    if(NOT item MATCHES "\\.a$" AND NOT item IN_LIST required_words)
      fail("${artefact}: links ${item}, which is not a static library")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "darwin-check: ${failures} finding(s) in ${BUILD_DIR}")
endif()
list(LENGTH link_rules artefacts)
message("darwin-check: ${count} compile lines for macOS ${TARGET} (${ARCHS}), ${artefacts} link line(s): ok")
