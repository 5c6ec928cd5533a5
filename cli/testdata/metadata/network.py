"""A network whose model strings the simulator reads; the sidecar and the stub say which."""
from brian2 import NeuronGroup
from labtools import Channel

tau = 10*ms
G = NeuronGroup(10, model='dv/dt = -v/tau : 1')
k = Channel("K", kinetics="dn/dt = (n_inf - n)/tau_n : 1")
