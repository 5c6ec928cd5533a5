"""
# A conductance-based network

Leaky integrate-and-fire neurons with exponential synaptic conductances,
excitatory and inhibitory populations.
"""
from brian2 import *

N = 4000
Ne = int(0.8 * N)
taum = 20*ms
taue = 5*ms
taui = 10*ms
Vt = -50*mV
Vr = -60*mV
El = -60*mV

eqs = Equations('''
dv/dt = (ge + gi - (v - El)) / taum : volt (unless refractory)
dge/dt = -ge / taue : volt
dgi/dt = -gi / taui : volt
''')

P = NeuronGroup(N, model='''
dv/dt = (El - v) / taum : volt
I_ext : amp
''', threshold='v > Vt', reset='v = Vr', refractory=5*ms)

# Ein Modell, das nicht gelesen werden kann: die Einheit fehlt.
Q = NeuronGroup(10, 'dv/dt = -v/taum', threshold='v > Vt')

run(1 * second)
