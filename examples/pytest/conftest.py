# The board and sim fixtures, from the package's pytest plugin: an installed
# package's entry point loads it by itself (and `-p no:tovrik` turns it off);
# from the source tree, this names it.
from importlib.metadata import entry_points

installed = any(point.name == "tovrik" for point in entry_points(group="pytest11"))
pytest_plugins = [] if installed else ["tovrik.pytest_plugin"]
