# The embedded web client, the default window icon and their benchmarks. Included by config/.

pkg_check_modules(QV_ASSETS_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(QV_ASSETS_SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(qv_config PRIVATE PkgConfig::QV_ASSETS_BROTLIDEC PkgConfig::QV_ASSETS_SODIUM)

# --- The web client's build output -------------------------------------------------------------
if(NOT EXISTS "${QUORVANE_WEB_DIST}/index.html")
  message(FATAL_ERROR
    "The built web client was not found: ${QUORVANE_WEB_DIST}/index.html does not exist.\n"
    "Build the web client first:  npm run build -w @quorvane/desktop-win\n"
    "(or point QUORVANE_WEB_DIST at its build output).")
endif()

# CONFIGURE_DEPENDS re-checks the file list at every build, so a rebuilt client with new hashed
# names re-runs this step. The list file changes only with the list, which also catches removals.
file(GLOB_RECURSE QV_WEB_DIST_FILES CONFIGURE_DEPENDS "${QUORVANE_WEB_DIST}/*")
list(SORT QV_WEB_DIST_FILES)
list(JOIN QV_WEB_DIST_FILES "\n" QV_WEB_DIST_LIST)
set(QV_WEB_DIST_LIST_FILE ${CMAKE_CURRENT_BINARY_DIR}/generated/web_dist_files.txt)
file(CONFIGURE OUTPUT ${QV_WEB_DIST_LIST_FILE} CONTENT "${QV_WEB_DIST_LIST}\n" @ONLY)

set(QV_ASSETS_TABLE ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_assets_table.cpp)
add_custom_command(
  OUTPUT ${QV_ASSETS_TABLE}
  COMMAND qv_embed_assets ${QUORVANE_WEB_DIST} ${QV_ASSETS_TABLE}
  DEPENDS qv_embed_assets ${QV_WEB_DIST_LIST_FILE} ${QV_WEB_DIST_FILES}
  COMMENT "Embedding the web client from ${QUORVANE_WEB_DIST}"
  VERBATIM)
# The compressed files are long string literals.
set_source_files_properties(${QV_ASSETS_TABLE} PROPERTIES COMPILE_OPTIONS -Wno-overlength-strings)

# --- The default window icon ---------------------------------------------------------------------
set(QV_ICON_PNG ${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.png)
set(QV_ICON_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/default_window_icon.cpp)
add_custom_command(
  OUTPUT ${QV_ICON_SOURCE}
  COMMAND qv_embed_icon ${QV_ICON_PNG} ${QV_ICON_SOURCE}
  DEPENDS qv_embed_icon ${QV_ICON_PNG}
  COMMENT "Embedding the default window icon"
  VERBATIM)

target_sources(qv_config PRIVATE ${QV_ASSETS_TABLE} ${QV_ICON_SOURCE})

# --- Benchmarks (bench/*.sh build them on demand) ------------------------------------------------
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_SOURCE_DIR NORMALIZE OUTPUT_VARIABLE QV_BENCH_DIR)
cmake_path(APPEND QV_BENCH_DIR ../../../../bench)
cmake_path(NORMAL_PATH QV_BENCH_DIR)

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_serving EXCLUDE_FROM_ALL ${QV_BENCH_DIR}/serving.cpp)
  target_link_libraries(bench_serving PRIVATE qv_config benchmark::benchmark)
endif()

pkg_check_modules(QV_BENCH_WEBKIT IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
if(QV_BENCH_WEBKIT_FOUND)
  add_executable(bench_bare_webview EXCLUDE_FROM_ALL ${QV_BENCH_DIR}/bare_webview.cpp)
  target_link_libraries(bench_bare_webview PRIVATE PkgConfig::QV_BENCH_WEBKIT)
  set_target_properties(bench_bare_webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${QUORVANE_BIN_DIR}")
endif()
