# The public interface and the install tree.
#
# Public headers: include/hlx/<family>.h, one per exported family, plain C. Every C++ source of the
# subsystem libraries is compiled with all of them included first (hlx/hlxcore.h), so that each
# definition of an exported call meets its public declaration: a definition whose parameters differ
# becomes a C++ overload without the C name, and the export step then finds no definition of that
# name and fails the build; one whose return type differs does not compile.
#
# Install tree (the product's install directory, os/places.h):
#   bin/hlxsvd                      the service daemon
#   lib/libhlxcore.so*              the library; lib/libtsq7ssl.so, lib/libtsq7km.so the toolkit
#   include/hlx/*.h                 the public headers
#   lib/pkgconfig/hlxcore.pc        pkg-config
#   lib/cmake/hlxcore/              find_package(hlxcore): the imported target hlxcore::hlxcore
#   MRI2924/*.cat, ...              the message catalogues, in their language directories
# The installed programs and libraries are stripped (HLX_INSTALL_STRIP, on by default).
include(CMakePackageConfigHelpers)

option(HLX_INSTALL_STRIP "Strip the installed programs and libraries" ON)
if(HLX_INSTALL_STRIP)
    # The install rules of targets strip their files when this is set (as "cmake --install --strip"
    # does); set first, so that it holds for every rule, those of subdirectories included.
    install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP 1)\nendif()")
endif()

set(HLX_PUBLIC_HEADER_DIR ${CMAKE_SOURCE_DIR}/include)

# Called once the subsystem targets exist.
function(hlx_see_public_headers)
    foreach(t ${HLX_SUBSYSTEM_TARGETS})
        target_include_directories(${t} PUBLIC ${HLX_PUBLIC_HEADER_DIR})
        target_compile_options(${t} PRIVATE
            "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${HLX_PUBLIC_HEADER_DIR}/hlx/hlxcore.h>")
    endforeach()
endfunction()

# The library, its headers and its package files.
function(hlx_install_shared_library)
    hlx_see_public_headers()
    target_include_directories(hlxcore INTERFACE
        $<BUILD_INTERFACE:${HLX_PUBLIC_HEADER_DIR}> $<INSTALL_INTERFACE:include>)
    install(TARGETS hlxcore EXPORT hlxcoreTargets LIBRARY DESTINATION lib COMPONENT library)
    install(DIRECTORY ${HLX_PUBLIC_HEADER_DIR}/hlx DESTINATION include COMPONENT headers
            FILES_MATCHING PATTERN "*.h")

    install(EXPORT hlxcoreTargets NAMESPACE hlxcore:: DESTINATION lib/cmake/hlxcore COMPONENT headers)
    set(config_dir ${CMAKE_BINARY_DIR}/package)
    configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/hlxcoreConfig.cmake.in
        ${config_dir}/hlxcoreConfig.cmake INSTALL_DESTINATION lib/cmake/hlxcore)
    write_basic_package_version_file(${config_dir}/hlxcoreConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${config_dir}/hlxcoreConfig.cmake ${config_dir}/hlxcoreConfigVersion.cmake
            DESTINATION lib/cmake/hlxcore COMPONENT headers)

    configure_file(${CMAKE_SOURCE_DIR}/cmake/hlxcore.pc.in ${config_dir}/hlxcore.pc @ONLY)
    install(FILES ${config_dir}/hlxcore.pc DESTINATION lib/pkgconfig COMPONENT headers)
endfunction()
