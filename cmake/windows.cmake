# What the Windows cross-build adds to the project: the libraries built for Windows
# (scripts/mingw-libs.sh), pkg-config answering for them only, the header-only libraries from
# Debian's host packages, GoogleTest from its Debian sources, and the host's embed tool.
set(SHELL_MINGW_PREFIXES "" CACHE STRING
    "Install folders of the libraries built for Windows, as scripts/mingw-libs.sh prints them")
set(SHELL_HOST_EMBED "" CACHE FILEPATH "The embed tool built for the build machine")

list(APPEND CMAKE_FIND_ROOT_PATH ${SHELL_MINGW_PREFIXES})

# pkg-config must see the Windows libraries and nothing of the host, with their static
# dependencies (Libs.private), since the programs are linked statically.
set(pc_dirs)
foreach(prefix IN LISTS SHELL_MINGW_PREFIXES)
  list(APPEND pc_dirs ${prefix}/lib/pkgconfig)
endforeach()
list(APPEND pc_dirs /usr/x86_64-w64-mingw32/lib/pkgconfig)
string(REPLACE ";" ":" pc_dirs "${pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments to supply to pkg-config" FORCE)

# nlohmann-json and asio are headers only; the cross compiler gets them through a folder of
# links, never the host's whole /usr/include.
set(shell_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${shell_host_headers})
foreach(entry nlohmann asio asio.hpp)
  if(NOT EXISTS ${shell_host_headers}/${entry})
    file(CREATE_LINK /usr/include/${entry} ${shell_host_headers}/${entry} SYMBOLIC)
  endif()
endforeach()
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/windows-packages CACHE PATH "" FORCE)

# OpenSSL's libcrypto (the tests' second SHA-256) as static archives.
set(OPENSSL_USE_STATIC_LIBS TRUE)

if(SHELL_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

if(NOT SHELL_HOST_EMBED)
  message(FATAL_ERROR "SHELL_HOST_EMBED must name the embed tool built for this machine "
                      "(scripts/build-windows.sh builds it)")
endif()
add_executable(embed IMPORTED GLOBAL)
set_target_properties(embed PROPERTIES IMPORTED_LOCATION ${SHELL_HOST_EMBED})

enable_language(RC)

# Windows headers declare the UTF-16 forms of their functions under the plain names.
add_compile_definitions(UNICODE _UNICODE)

# MinGW's GCC 12 reports std::string's short-string buffer as maybe uninitialized when it
# inlines string_view comparisons of a string parameter (GCC bug 105562); the Linux build keeps
# the warning. Its -Wrestrict gives the like through std::string's copies (GCC bug 105329).
add_compile_options(-Wno-maybe-uninitialized -Wno-restrict)
