# One GoogleTest binary per concern, discovered by CTest when it runs so that
# building never needs a display.
function(orv_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# Compiles every file under `dir` into a GResource under `prefix` and adds the
# generated source to `target`.
function(orv_add_gresource target name prefix dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${prefix}\">\n")
  set(deps "")
  foreach(file IN LISTS files)
    string(APPEND xml "    <file>${file}</file>\n")
    list(APPEND deps ${dir}/${file})
  endforeach()
  string(APPEND xml "  </gresource>\n</gresources>\n")
  set(xml_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.gresource.xml)
  file(CONFIGURE OUTPUT ${xml_file} CONTENT "${xml}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.c)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${GLIB_COMPILE_RESOURCES} --target=${out} --sourcedir=${dir} --generate-source --c-name=${name} ${xml_file}
    DEPENDS ${xml_file} ${deps}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
