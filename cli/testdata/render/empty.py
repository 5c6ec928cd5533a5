# A module with nothing to render: comments and indented code only.


def helper(x):
    """Indented docstrings are not module prose."""
    y = x * 2
    return y
