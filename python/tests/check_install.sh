#!/usr/bin/env bash
# The documented install, offline, on a copy of the sources: pip into a virtual
# environment made from the given interpreter, then a wheel built with
# `python -m build` into a second one. Each must import on its own (the library
# linked into the module, no shared object needed) and give the C++ library's
# labels.
#   check_install.sh PYTHON SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
python=$1 source=$2 work=$3 version=$4
rm -rf "$work"
mkdir -p "$work/src"
cp -r "$source"/{pyproject.toml,setup.py,CMakeLists.txt,python,img,srg} "$work/src/"
mkdir -p "$work/src/cmake" && cp "$source/cmake/library-sources.txt" "$work/src/cmake/"
rm -rf "$work"/src/python/tests/__pycache__

check() {  # ENV: the package imports from ENV alone and equals the C++ entries
  local env=$1
  (cd "$work" && PYTHONPATH= "$env/bin/python" - "$version" <<'PY'
import doctest, re, subprocess, sys
import srgsegment, srgsegment._grow
assert srgsegment.__version__ == sys.argv[1], srgsegment.__version__
assert "site-packages" in srgsegment.__file__, srgsegment.__file__
needed = subprocess.run(["readelf", "-d", srgsegment._core.__file__], capture_output=True, text=True).stdout
assert "libsrgsegment" not in needed, needed
table = subprocess.run(["nm", "-D", "--defined-only", srgsegment._core.__file__], capture_output=True, text=True)
exported = [line.split()[-1] for line in table.stdout.splitlines() if line.strip()]
assert exported == ["PyInit__core"], exported
code = subprocess.run(["objdump", "-d", srgsegment._core.__file__], capture_output=True, text=True).stdout
assert not re.search(r"vfn?m(add|sub)[0-9]{3}", code), "fused multiply-add in the module"
assert doctest.testmod(srgsegment._grow).failed == 0
print(f"{srgsegment.__file__}: version {srgsegment.__version__}, no shared library needed, no fused multiply-add")
PY
  )
  (cd "$work" && PYTHONPATH= PYTHONDONTWRITEBYTECODE=1 "$env/bin/python" -m pytest -q -p no:cacheprovider \
     "$work/src/python/tests/test_grow.py")
}

"$python" -m venv --system-site-packages "$work/pip-env"
"$work/pip-env/bin/pip" install --quiet --no-index --no-build-isolation "$work/src"
check "$work/pip-env"
# The README's cluster commands, run by the environment's own interpreter.
if "$work/pip-env/bin/python" -c "import distributed, zarr, tifffile, PIL" 2>/dev/null; then
  (cd "$work" && PYTHONPATH= PYTHONDONTWRITEBYTECODE=1 "$work/pip-env/bin/python" -m pytest -q -p no:cacheprovider \
     "$work/src/python/tests/test_dask.py" -k "commands")
fi

(cd "$work/src" && "$python" -m build --no-isolation --wheel --outdir "$work/dist" >"$work/build.log" 2>&1) ||
  { cat "$work/build.log"; exit 1; }
"$python" -m venv --system-site-packages "$work/wheel-env"
"$work/wheel-env/bin/pip" install --quiet --no-index "$work"/dist/srgsegment-"$version"-*.whl
check "$work/wheel-env"
