# Command permissions are data: the plugins' manifests and the capabilities in this folder are
# resolved when the program is built into a C++ command table compiled into qv_config. Nothing
# is read at run time, and a fault in the data fails the build.
file(GLOB QV_PERMISSION_MANIFESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/manifests/*.json)
file(GLOB QV_CAPABILITIES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/capabilities/*.json)
file(GLOB QV_PERMISSION_RESOLVER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/generator/*.cpp)

add_executable(qv_resolve_permissions ${QV_PERMISSION_RESOLVER_SOURCES})
# The generator shares the table's types with the program but links none of its libraries (only the
# generators' own file helpers).
target_include_directories(qv_resolve_permissions PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../include
  $<TARGET_PROPERTY:qv_runtime,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(qv_resolve_permissions PRIVATE nlohmann_json::nlohmann_json qv_generated_source)

set(QV_RESOLVED_PERMISSIONS ${CMAKE_CURRENT_BINARY_DIR}/generated/resolved_permissions.cpp)
add_custom_command(
  OUTPUT ${QV_RESOLVED_PERMISSIONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND qv_resolve_permissions --output ${QV_RESOLVED_PERMISSIONS}
          --capabilities ${QV_CAPABILITIES} --manifests ${QV_PERMISSION_MANIFESTS}
  DEPENDS qv_resolve_permissions ${QV_CAPABILITIES} ${QV_PERMISSION_MANIFESTS}
  COMMENT "Resolving command permissions"
  VERBATIM)
target_sources(qv_config PRIVATE ${QV_RESOLVED_PERMISSIONS})

# Broken permission data must stop the build with a message that names the fault. Each case is a
# folder of manifests and capabilities; the expected message is in its expected_error.txt.
set(QV_PERMISSION_FAULTS_DIR ${CMAKE_CURRENT_LIST_DIR}/../../tests/data/permission_faults)
file(GLOB QV_PERMISSION_FAULTS LIST_DIRECTORIES true ${QV_PERMISSION_FAULTS_DIR}/*)
foreach(fault_dir IN LISTS QV_PERMISSION_FAULTS)
  if(IS_DIRECTORY ${fault_dir})
    get_filename_component(fault ${fault_dir} NAME)
    add_test(NAME permission_fault.${fault}
      COMMAND ${CMAKE_COMMAND} -DRESOLVER=$<TARGET_FILE:qv_resolve_permissions>
              -DCASE_DIR=${fault_dir} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/permission_faults
              -P ${CMAKE_CURRENT_LIST_DIR}/expect_resolution_failure.cmake)
  endif()
endforeach()
