# The data directory (cMap and cidToUnicode), generated into the build tree from the vendored Adobe CMap
# resources and installed as the default data directory. Tests read the build tree's copy through
# CORVANE_BUILD_DATA_DIR.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CORVANE_BUILD_DATADIR ${CMAKE_BINARY_DIR}/share/corvane)
set(_corvane_cmap_resources ${CMAKE_SOURCE_DIR}/data/cmap-resources)
file(GLOB_RECURSE _corvane_cmap_files CONFIGURE_DEPENDS ${_corvane_cmap_resources}/*)
set(_corvane_data_stamp ${CMAKE_BINARY_DIR}/share/corvane.stamp)
add_custom_command(OUTPUT ${_corvane_data_stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen-data-dir.py ${_corvane_cmap_resources}
            ${CORVANE_BUILD_DATADIR} ${_corvane_data_stamp}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen-data-dir.py ${_corvane_cmap_files}
    COMMENT "Generating the data directory from the CMap resources"
    VERBATIM)
add_custom_target(corvane_data ALL DEPENDS ${_corvane_data_stamp})
# Relative to the prefix when the directory lies below it, so that a staged install (--prefix, DESTDIR) puts it
# beside the library.
string(FIND "${CORVANE_DATADIR}/" "${CMAKE_INSTALL_PREFIX}/" _corvane_datadir_pos)
if(_corvane_datadir_pos EQUAL 0)
    file(RELATIVE_PATH _corvane_datadir_dest ${CMAKE_INSTALL_PREFIX} ${CORVANE_DATADIR})
else()
    set(_corvane_datadir_dest ${CORVANE_DATADIR})
endif()
install(DIRECTORY ${CORVANE_BUILD_DATADIR}/ DESTINATION ${_corvane_datadir_dest})

# The test support library is defined later, in tests/; attach the data to it once every target exists.
function(_corvane_attach_data_to_tests)
    if(TARGET corvane_test_support)
        target_compile_definitions(corvane_test_support PUBLIC CORVANE_BUILD_DATA_DIR="${CORVANE_BUILD_DATADIR}")
        add_dependencies(corvane_test_support corvane_data)
    endif()
endfunction()
cmake_language(DEFER CALL _corvane_attach_data_to_tests)
