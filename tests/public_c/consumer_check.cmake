# Run by ctest (cmake -P): installs the build into WORK/prefix, checks the layout, and builds and runs
# the C example of README.md against the installed tree only, through pkg-config and find_package.
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/root)

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

# The install step records the toolkit in the registry: under the example's own root, never the machine's.
run("install" ${CMAKE_COMMAND} -E env HLX_ROOT=${WORK}/root ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix})

foreach(file bin/hlxsvd bin/hlxinstall bin/tsq7cmd lib/libhlxcore.so include/hlx/hlxcore.h include/hlx/hlxnl.h
             include/hlx/hlxsy.h lib/pkgconfig/hlxcore.pc
             lib/cmake/hlxcore/hlxcoreConfig.cmake lib/cmake/hlxcore/hlxcoreTargets.cmake MRI2924/hlxcomsg.cat)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "the install has no ${file}")
    endif()
endforeach()
foreach(binary lib/libhlxcore.so bin/hlxsvd)
    run("readelf ${binary}" ${READELF} -S -W ${prefix}/${binary})
    if(out MATCHES "\\.debug_info")
        message(FATAL_ERROR "${binary} is installed with its debug information")
    endif()
endforeach()

# The example is the README's C block, as a reader copies it.
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCH "```c\n([^`]*)```" block "${readme}")
if(NOT block)
    message(FATAL_ERROR "README.md has no ```c block")
endif()
file(WRITE ${WORK}/hello.c "${CMAKE_MATCH_1}")

# The library reads and writes only below its own root here; the ANSI code page is the default one.
# In the sanitizer build the installed library brings the sanitizer's run time into a program built
# without it, which the run time allows when it is told not to insist on coming first.
set(run_env ${CMAKE_COMMAND} -E env HLX_ROOT=${WORK}/root --unset=HLX_ANSI_CODEPAGE --unset=HLX_OEM_CODEPAGE
    ASAN_OPTIONS=verify_asan_link_order=0)
set(expected "ANSI code page 1252")

run("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig
    ${PKG_CONFIG} --cflags --libs hlxcore)
separate_arguments(flags UNIX_COMMAND "${out}")
run("compiling through pkg-config" ${C_COMPILER} -std=c99 -Wall -Wextra -Werror ${WORK}/hello.c ${flags}
    -o ${WORK}/hello_pkgconfig)
run("the pkg-config build" ${run_env} LD_LIBRARY_PATH=${prefix}/lib ${WORK}/hello_pkgconfig)
if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "the pkg-config build printed:\n${out}")
endif()

run("configuring through find_package" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/public_c/consumer
    -B ${WORK}/cmake-build -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix} -DHELLO_SOURCE=${WORK}/hello.c)
run("building through find_package" ${CMAKE_COMMAND} --build ${WORK}/cmake-build)
run("the find_package build" ${run_env} ${WORK}/cmake-build/hello)
if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "the find_package build printed:\n${out}")
endif()
message(STATUS "the C example builds and runs against the install, through pkg-config and find_package")
file(REMOVE_RECURSE ${WORK})
