# Configures a Mac build on a host that is not a Mac, to check what CMake generates (flags on every
# compile and link line); nothing built with it could run, and nothing is compiled. It uses CMake's
# own Darwin platform files, with Apple's clang taken as known rather than probed, since probing
# would compile and link against an SDK that is not here. The check puts a stand-in sw_vers on PATH:
# CMake's Darwin setup asks it for the host's macOS version.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 24.0.0)

foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_COMPILER_ID AppleClang)
  set(CMAKE_${lang}_COMPILER_VERSION 16.0.0.16000026)
  set(CMAKE_${lang}_COMPILER_ID_RUN TRUE)
  set(CMAKE_${lang}_COMPILER_FORCED TRUE)
  set(CMAKE_${lang}_COMPILER_WORKS TRUE)
  set(CMAKE_${lang}_ABI_COMPILED TRUE)
  set(CMAKE_${lang}_SIZEOF_DATA_PTR 8)
  set(CMAKE_${lang}_COMPILER_ABI "")
  set(CMAKE_${lang}_COMPILER_FRONTEND_VARIANT GNU)
endforeach()
set(CMAKE_C_COMPILER /usr/bin/clang)
set(CMAKE_CXX_COMPILER /usr/bin/clang++)
# belvane's platform file is Objective-C++. A language enabled after the platform is set up asks for
# install_name_tool; nothing is built or installed here, so it is one that fails if ever run.
set(CMAKE_OBJCXX_COMPILER /usr/bin/clang++)
set(CMAKE_INSTALL_NAME_TOOL /bin/false)
set(CMAKE_C_STANDARD_COMPUTED_DEFAULT 17)
set(CMAKE_CXX_STANDARD_COMPUTED_DEFAULT 98)
set(CMAKE_CXX_COMPILE_FEATURES cxx_std_98 cxx_std_11 cxx_std_14 cxx_std_17 cxx_std_20)
set(CMAKE_OBJCXX_STANDARD_COMPUTED_DEFAULT 98)
set(CMAKE_OBJCXX_COMPILE_FEATURES ${CMAKE_CXX_COMPILE_FEATURES})
set(CMAKE_C_COMPILE_FEATURES c_std_90 c_std_99 c_std_11 c_std_17)
# The check passes CMAKE_OSX_SYSROOT, an empty folder standing in for the SDK (CMake would ask
# xcrun for one, per architecture in a universal build).

# Nothing from this host's own libraries may be picked up for the Mac.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
