# The board and sim fixtures, from the package's pytest plugin.
pytest_plugins = ["tovrik.pytest_plugin"]
