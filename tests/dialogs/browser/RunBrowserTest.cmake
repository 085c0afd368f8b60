# Runs boundary-page.test.mjs where what it needs is on this machine, and otherwise says why it
# does not: ctest reports the test as skipped on the "BoundaryPageBrowserTest skipped" line.
#   cmake -DNODE=<node> -DWRITER=<WriteBoundaryPage> -DSCRIPT_DIR=<this folder> -P RunBrowserTest.cmake
if(NOT NODE)
    message("BoundaryPageBrowserTest skipped: node is not installed")
    return()
endif()
foreach(needed IN ITEMS playwright-core/package.json leaflet/dist/leaflet.js)
    if(NOT EXISTS "${SCRIPT_DIR}/node_modules/${needed}")
        message("BoundaryPageBrowserTest skipped: the script's npm packages are not installed "
                "(npm ci --prefix tests/dialogs/browser, as scripts/quorvale.sh test does)")
        return()
    endif()
endforeach()

execute_process(COMMAND "${NODE}" "${SCRIPT_DIR}/boundary-page.test.mjs" "${WRITER}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "boundary-page.test.mjs ended with ${result}")
endif()
