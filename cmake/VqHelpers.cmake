# Shared build settings for every Velmotra target.

add_library(vq_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(vq_warnings INTERFACE -Wall -Wextra)
  if(VQ_WERROR)
    target_compile_options(vq_warnings INTERFACE -Werror)
  endif()
endif()
# g++ 12 before 12.3 warns -Wrestrict inside its own std::string at -O3 (the inlined copy of
# operator+ and of assigning a literal, GCC bug 105329): plain string code, no overlap. Only that
# compiler loses the warning; overlapping copies still stop the sanitizer build at run time.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12.3)
  target_compile_options(vq_warnings INTERFACE -Wno-restrict)
endif()

if(VQ_SANITIZE STREQUAL "thread")
  # g++ warns of uninitialised values it cannot follow through the instrumentation; the other
  # builds keep that warning.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=thread)
elseif(VQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fuzz builds instrument every library, so the fuzzer sees the branches of the code under test.
if(VQ_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# vq_add_library(<name> SOURCES ... DEPS ...): one static library per folder, public headers in the folder.
function(vq_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  # The folder libraries go into programs only, never into a shared object: compiled as for a
  # program (PIE) rather than for a shared object (PIC), a function's calls within its own file
  # may be inlined and globals are reached without the offset table (about 2 % of a cycle).
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX,C>:-fPIE>)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vq_warnings)
endfunction()

# vq_scalar_small_vectors(<target>): no auto-vectorisation in the optimised builds of a library whose
# per-cycle code works on three-vectors and 3x3 matrices. There GCC's vectoriser mostly adds
# alignment and trip-count checks around loops of three, and pairs of lanes loaded at once from
# values just stored one by one, which stall on the store buffer: the body equations of the car ran
# about 7 % slower with it. Values are the same either way (no reassociation without -ffast-math).
function(vq_scalar_small_vectors target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-fno-tree-vectorize>)
  endif()
endfunction()
