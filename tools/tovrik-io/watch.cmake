# The live view's pure parts (screen model, painter, command entry, keys,
# change marks, layout): nothing here touches the board or the terminal, so
# the tests run them on their own.
add_library(tovrik_io_watch_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/watch_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_marks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_view.cpp)
target_include_directories(tovrik_io_watch_view PUBLIC ${TOVRIK_SOURCE_ROOT})
target_link_libraries(tovrik_io_watch_view PUBLIC tovrik_recording tovrik_board)
