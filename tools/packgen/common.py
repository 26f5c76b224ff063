"""Small helpers shared by the writers of the pack's JSON files."""


def set_given(d, **values):
    """Adds only the values that differ from the format's defaults (0 / absent)."""
    d.update((key, v) for key, v in values.items() if v)
    return d
