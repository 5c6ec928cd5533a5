"""
# A COBA Hodgkin-Huxley network

Hodgkin-Huxley neurons with conductance-based exponential synapses
(Brette et al. 2007, benchmark 3). The model is written once as strings and
handed to the neuron group and the synapses by name.
"""
from brian2 import *

# Parameters
area = 20000*umetre**2
Cm = (1*ufarad*cm**-2) * area
gl = (5e-5*siemens*cm**-2) * area
El = -60*mV
EK = -90*mV
ENa = 50*mV
g_na = (100*msiemens*cm**-2) * area
g_kd = (30*msiemens*cm**-2) * area
VT = -63*mV

# Time constants
taue = 5*ms
taui = 10*ms
# Reversal potentials
Ee = 0*mV
Ei = -80*mV
we = 6*nS  # excitatory synaptic weight
wi = 67*nS  # inhibitory synaptic weight

# Das Modell
eqs = Equations('''
dv/dt = (gl*(El-v) + ge*(Ee-v) + gi*(Ei-v) - g_na*(m*m*m)*h*(v-ENa) - g_kd*(n*n*n*n)*(v-EK))/Cm : volt
dm/dt = alpha_m*(1-m) - beta_m*m : 1
dn/dt = alpha_n*(1-n) - beta_n*n : 1
dh/dt = alpha_h*(1-h) - beta_h*h : 1
dge/dt = -ge*(1./taue) : siemens
dgi/dt = -gi*(1./taui) : siemens
''')

synapse_model = '''
w : siemens
dx/dt = -x / taue : 1 (clock-driven)
'''

P = NeuronGroup(4000, model=eqs, threshold='v>-20*mV', refractory=3*ms, method='exponential_euler')
Ce = Synapses(P, P, model=synapse_model, on_pre='ge += we')
Ce.connect('i<3200', p=0.02)

# A string also printed is left as it is.
label = 'dv/dt = 0 : volt'
print(label)
H = NeuronGroup(1, label)

run(1 * second, report='text')
