# lit configuration for the end-to-end tests of the KX toolchain.
# Each test is one input file with RUN lines that run the real programs and
# CHECK lines that FileCheck matches against what they print or write.
import os
import lit.formats

config.name = 'kxtools'
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = ['.s', '.src', '.c', '.cpp', '.sub', '.test', '.acf']
config.excludes = ['Inputs', 'lit.cfg.py', 'CMakeLists.txt']
config.test_source_root = os.path.dirname(__file__)

params = lit_config.params
kx_bin = params.get('kx_bin', os.path.join(config.test_source_root, '..', 'build', 'bin'))
kx_testbin = params.get('kx_testbin', os.path.join(kx_bin, '..', 'testbin'))
llvm_bin = params.get('kx_llvm_bin', '/usr/lib/llvm-14/bin')
config.test_exec_root = params.get('kx_exec_root', os.path.join(kx_bin, '..', 'tests', 'lit'))

path = os.pathsep.join([kx_bin, kx_testbin, llvm_bin, config.environment.get('PATH', os.environ.get('PATH', ''))])
config.environment['PATH'] = path
config.environment['KX_BIN'] = kx_bin
config.environment['KX_TESTBIN'] = kx_testbin
config.environment['LC_ALL'] = 'C'
# A build time taken from the environment would stand in for the times the
# tests give their inputs; the tests of that time set it themselves.
config.environment.pop('SOURCE_DATE_EPOCH', None)
# The simulator suites' cache of what does not depend on a test (the C library
# of each model, the host's results): one folder for every suite of a run.
config.environment['KX_SIM_CACHE'] = params.get('kx_sim_cache', os.path.join(config.test_exec_root, 'sim-cache'))
config.substitutions.append(('%kxbin', kx_bin))
config.substitutions.append(('%kxtestbin', kx_testbin))

# The linker built with the sanitizers for the tests (not in a build that is
# sanitized whole, nor with a compiler without them).
if os.path.exists(os.path.join(kx_testbin, 'ravbind_sanitized')):
    config.available_features.add('sanitized-linker')
# The compiler built so (kxc, its phases and asmkx), likewise.
if os.path.exists(os.path.join(kx_testbin, 'sanitized', 'borvelkx_sanitized')):
    config.available_features.add('sanitized-compiler')

# The converter tests check their HEX and S-record files with the srecord tools.
import shutil
if shutil.which('srec_info') and shutil.which('srec_cat'):
    config.available_features.add('srecord')
# The random-program comparison needs csmith and its headers (Debian's csmith
# and libcsmith-dev).
if shutil.which('csmith') and os.path.exists('/usr/include/csmith/safe_math.h'):
    config.available_features.add('csmith')
# The full-disk tests mount a small tmpfs in a mount namespace of their own
# (unshare, as any user where user namespaces are allowed).
import subprocess
try:
    if subprocess.run(['unshare', '-rm', 'sh', '-c', 'mount -t tmpfs -o size=64k tmpfs /mnt || mount -t tmpfs -o size=64k tmpfs /tmp'],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode == 0:
        config.available_features.add('small-disk')
except (OSError, subprocess.TimeoutExpired):
    pass
