# hlx_add_subsystem(<target> <folder>)
#
# One static library per subsystem folder. Every .cc below the folder belongs to it, except files named
# *_shared.cc, which only the shared library builds (its load and unload hooks), and files below a folder
# named after EXCLUDE (modules built on their own).
set(HLX_SUBSYSTEM_TARGETS "" CACHE INTERNAL "")
set(HLX_SHARED_ONLY_SOURCES "" CACHE INTERNAL "")

function(hlx_add_subsystem target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cc)
    foreach(excluded ${arg_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/${excluded}/")
    endforeach()
    set(shared_only ${sources})
    list(FILTER sources EXCLUDE REGEX "_shared\\.cc$")
    list(FILTER shared_only INCLUDE REGEX "_shared\\.cc$")
    if(NOT sources)
        set(empty ${CMAKE_BINARY_DIR}/empty/${target}.cc)
        file(WRITE ${empty} "// ${folder} has no sources yet.\n")
        set(sources ${empty})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/include)
    target_compile_definitions(${target} PUBLIC HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # Include paths of the libraries the code uses; linking is done once, by hlx_all.
    target_include_directories(${target} SYSTEM PUBLIC ${SQLite3_INCLUDE_DIRS} ${OPENSSL_INCLUDE_DIR})
    set(HLX_SUBSYSTEM_TARGETS ${HLX_SUBSYSTEM_TARGETS} ${target} CACHE INTERNAL "")
    set(HLX_SHARED_ONLY_SOURCES ${HLX_SHARED_ONLY_SOURCES} ${shared_only} CACHE INTERNAL "")
endfunction()
