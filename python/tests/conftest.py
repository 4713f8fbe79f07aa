import pathlib

import pytest


@pytest.fixture
def workdir(tmp_path):
    return pathlib.Path(tmp_path)
