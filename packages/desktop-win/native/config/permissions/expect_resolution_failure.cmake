# Runs the permission resolver on one broken case and passes only when it fails with the
# message the case expects and writes no table.
file(GLOB manifests ${CASE_DIR}/manifests/*.json)
file(GLOB capabilities ${CASE_DIR}/capabilities/*.json)
file(STRINGS ${CASE_DIR}/expected_error.txt expected LIMIT_COUNT 1)
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(case ${CASE_DIR} NAME)
set(output ${WORK_DIR}/${case}.cpp)
file(REMOVE ${output})

execute_process(
  COMMAND ${RESOLVER} --output ${output} --capabilities ${capabilities} --manifests ${manifests}
  RESULT_VARIABLE result
  ERROR_VARIABLE message)

if(result EQUAL 0)
  message(FATAL_ERROR "resolution succeeded, but it must fail with: ${expected}")
endif()
string(FIND "${message}" "${expected}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "expected the message\n  ${expected}\nbut got\n  ${message}")
endif()
if(EXISTS ${output})
  message(FATAL_ERROR "a failed resolution wrote ${output}")
endif()
