# hlx_add_shared_library()
#
# Builds libhlxcore.so from the subsystem archives. tools/gen_exports.py reads hlxcore.def and the
# archives' symbols and writes the linker version script (so that the library exports exactly the
# names of the file) and the ordinal table of the by-ordinal lookup.
function(hlx_add_shared_library)
    set(def ${CMAKE_SOURCE_DIR}/hlxcore.def)
    set(map ${CMAKE_BINARY_DIR}/generated/hlxcore.map)
    set(table ${CMAKE_BINARY_DIR}/generated/hlxcore_ordinals.cc)
    set(archives "")
    foreach(t ${HLX_SUBSYSTEM_TARGETS})
        list(APPEND archives $<TARGET_FILE:${t}>)
    endforeach()
    add_custom_command(
        OUTPUT ${map} ${table}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_exports.py
                --def ${def} --nm ${CMAKE_NM} --map ${map} --table ${table} ${archives}
        DEPENDS ${def} ${CMAKE_SOURCE_DIR}/tools/gen_exports.py ${HLX_SUBSYSTEM_TARGETS}
        COMMENT "Generating the export map and ordinal table from hlxcore.def"
        VERBATIM)
    add_library(hlxcore SHARED ${table} ${HLX_SHARED_ONLY_SOURCES})
    target_include_directories(hlxcore PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(hlxcore PRIVATE hlx_all)
    target_link_options(hlxcore PRIVATE -Wl,--version-script=${map} -Wl,-Bsymbolic -Wl,--no-undefined)
    set_target_properties(hlxcore PROPERTIES LINK_DEPENDS ${map} SOVERSION 1)
endfunction()
