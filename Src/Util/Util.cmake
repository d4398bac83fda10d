target_sources(util PRIVATE
  DataFolder.cpp
)
