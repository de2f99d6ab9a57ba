# The fuzz tree's zlib: the source of the system's own zlib (unpacked by
# fuzz/zlib-source.sh from its Debian source package), built with this
# tree's instrumentation, so that the fuzzer sees the branches inside
# inflate and deflate. ZLIB::ZLIB names it. When no source can be had the
# configuration fails: the system's uninstrumented library would leave the
# decompression targets blind. GS_FUZZ_SYSTEM_ZLIB=ON accepts that library
# instead, with a warning.
option(GS_FUZZ_SYSTEM_ZLIB "Fuzz build: link the system's uninstrumented zlib when no zlib source can be had" OFF)
set(GS_FUZZ_ZLIB_SOURCE ${CMAKE_BINARY_DIR}/zlib-source)
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/fuzz/zlib-source.sh ${GS_FUZZ_ZLIB_SOURCE}
                RESULT_VARIABLE zlib_rc OUTPUT_VARIABLE zlib_out ERROR_VARIABLE zlib_err)
string(STRIP "${zlib_out}" zlib_out)
string(STRIP "${zlib_err}" zlib_err)
if(zlib_rc EQUAL 0)
  if(zlib_out)
    message(STATUS "${zlib_out}")
  endif()
  set(zlib_sources adler32 compress crc32 deflate infback inffast inflate inftrees trees uncompr zutil)
  list(TRANSFORM zlib_sources PREPEND ${GS_FUZZ_ZLIB_SOURCE}/)
  list(TRANSFORM zlib_sources APPEND .c)
  add_library(gs_fuzz_zlib STATIC ${zlib_sources})
  target_include_directories(gs_fuzz_zlib SYSTEM BEFORE PUBLIC ${GS_FUZZ_ZLIB_SOURCE})
  target_compile_options(gs_fuzz_zlib PRIVATE -w)
  add_library(ZLIB::ZLIB ALIAS gs_fuzz_zlib)
elseif(GS_FUZZ_SYSTEM_ZLIB)
  message(WARNING "fuzz: no zlib source (${zlib_err}); the system's uninstrumented zlib is linked "
                  "(GS_FUZZ_SYSTEM_ZLIB=ON)")
  find_package(ZLIB REQUIRED)
else()
  message(FATAL_ERROR "fuzz: no zlib source could be had for an instrumented zlib (${zlib_err}). "
                      "fuzz/zlib-source.sh fetches the source package of the installed zlib1g through apt "
                      "(it needs the system's Debian archive); -DGS_FUZZ_SYSTEM_ZLIB=ON links the system's "
                      "uninstrumented zlib instead.")
endif()
