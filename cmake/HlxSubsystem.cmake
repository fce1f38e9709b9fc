# hlx_add_subsystem(<target> <folder>... [EXCLUDE <folder>...] [USES <target>...])
#
# One static library per layer (docs/ARCHITECTURE.md, "Layers"): every .cc below its folders belongs to
# it, except files named *_shared.cc, which only the shared library builds (its load and unload hooks),
# and files below an EXCLUDE folder (another layer's archive, or modules built on their own). Folders
# are given from the top of the source tree.
#
# USES names the archives of the layers directly below; the library links them (and through them the
# rest of the stack below), and nothing else, so that a reference from a lower layer to a higher one
# has nothing to resolve against: hlx_add_layer_checks() links each archive on its own and fails the
# build on it.
set(HLX_SUBSYSTEM_TARGETS "" CACHE INTERNAL "")
set(HLX_SHARED_ONLY_SOURCES "" CACHE INTERNAL "")

function(hlx_add_subsystem target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE;USES")
    set(sources "")
    foreach(folder ${arg_UNPARSED_ARGUMENTS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cc)
        list(APPEND sources ${found})
    endforeach()
    foreach(excluded ${arg_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${excluded}/")
    endforeach()
    set(shared_only ${sources})
    list(FILTER sources EXCLUDE REGEX "_shared\\.cc$")
    list(FILTER shared_only INCLUDE REGEX "_shared\\.cc$")
    if(NOT sources)
        set(empty ${CMAKE_BINARY_DIR}/empty/${target}.cc)
        file(WRITE ${empty} "// ${arg_UNPARSED_ARGUMENTS} has no sources yet.\n")
        set(sources ${empty})
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/include)
    target_compile_definitions(${target} PUBLIC HLX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_include_directories(${target} SYSTEM PUBLIC ${SQLite3_INCLUDE_DIRS} ${OPENSSL_INCLUDE_DIR})
    if(arg_USES)
        target_link_libraries(${target} PUBLIC ${arg_USES})
    endif()
    set(HLX_SUBSYSTEM_TARGETS ${HLX_SUBSYSTEM_TARGETS} ${target} CACHE INTERNAL "")
    set(HLX_SHARED_ONLY_SOURCES ${HLX_SHARED_ONLY_SOURCES} ${shared_only} CACHE INTERNAL "")
endfunction()

# hlx_add_layer_checks()
#
# For every layer archive, a shared object made of that archive whole and the archives below it,
# linked with --no-undefined: a symbol that a layer takes from a layer above it stays undefined and
# fails the build, naming the object file and the symbol.
function(hlx_add_layer_checks)
    add_custom_target(hlx_layer_checks ALL)
    foreach(t ${HLX_SUBSYSTEM_TARGETS})
        set(check ${t}_layer_check)
        set(source ${CMAKE_BINARY_DIR}/empty/${check}.cc)
        file(WRITE ${source} "// The link of ${t} against the layers below it.\n")
        add_library(${check} SHARED ${source})
        target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${t}>")
        target_link_options(${check} PRIVATE -Wl,--no-undefined)
        set_target_properties(${check} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer-checks)
        add_dependencies(hlx_layer_checks ${check})
    endforeach()
endfunction()
