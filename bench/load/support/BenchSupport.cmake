# What the window drivers share: the observed main window, the device
# process, the event-loop probe and the scan checks. Each driver folder
# includes this file; the library is defined by the first.
if(NOT TARGET ulvex_bench_support)
    add_library(ulvex_bench_support STATIC
        ${CMAKE_CURRENT_LIST_DIR}/BenchWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/BenchWindow.h
        ${CMAKE_CURRENT_LIST_DIR}/DeviceFleet.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceFleet.h
        ${CMAKE_CURRENT_LIST_DIR}/FleetConnection.cpp ${CMAKE_CURRENT_LIST_DIR}/FleetConnection.h
        ${CMAKE_CURRENT_LIST_DIR}/LoopbackDevice.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackDevice.h
        ${CMAKE_CURRENT_LIST_DIR}/LoopProbe.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopProbe.h
        ${CMAKE_CURRENT_LIST_DIR}/ProcessStats.cpp ${CMAKE_CURRENT_LIST_DIR}/ProcessStats.h
        ${CMAKE_CURRENT_LIST_DIR}/ScanAudit.cpp ${CMAKE_CURRENT_LIST_DIR}/ScanAudit.h
        ${CMAKE_CURRENT_LIST_DIR}/ScanText.cpp ${CMAKE_CURRENT_LIST_DIR}/ScanText.h
        ${CMAKE_CURRENT_LIST_DIR}/ScanTracker.cpp ${CMAKE_CURRENT_LIST_DIR}/ScanTracker.h)
    target_link_libraries(ulvex_bench_support PUBLIC ulvex_gui ulvex_doubles)
endif()
