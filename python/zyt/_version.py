"""The version of the zyt module, the same as that of the libraries."""

__version__ = "0.1.0"
