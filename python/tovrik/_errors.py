"""The package's one error type for the board."""


class BoardError(Exception):
    """The board cannot be used: the driver library cannot be loaded, the
    board cannot be opened (the message is the library's own reason, such as
    a state file that is refused), another program holds relay control (a
    relay command, or control(), is refused naming it), the board was lost
    while open (the message is the library's reason, such as a state file cut
    short), another Board of this process is open, or this Board was closed."""

    # Shown as tovrik.BoardError, the name a script catches it by.
    __module__ = "tovrik"
