# PHYS 210 HW5 problem 2
# name: J. Okafor   student id 30118842
# pendulum period vs amplitude -- compare small angle approx w/ exact (elliptic integral)
# and with numerical integration (RK4 i wrote myself, see problem 1)

import numpy as np
import matplotlib.pyplot as plt
from scipy.special import ellipk

g=9.81
l=0.75 #length of string in m (measured w/ meter stick, +-0.5cm)
dl=0.005

T0=2*np.pi*np.sqrt(l/g)   #small angle period
dT0 = np.pi*dl/np.sqrt(g*l)   # error propagation: dT/dl = pi/sqrt(g l)
print("small angle period:",T0,"+-",dT0)

#part a) exact period for several amplitudes
amps=np.array([5,10,20,30,45,60,90,120,150,170])  #degrees
th0=amps*np.pi/180
k=np.sin(th0/2)
T_exact=4*np.sqrt(l/g)*ellipk(k**2)   # scipy ellipk uses m=k^2 !!
T_series = T0*(1+th0**2/16+11*th0**4/3072)   # from lecture notes

#part b) RK4
def f(y):
    th,w=y
    return np.array([w,-g/l*np.sin(th)])

def rk4_period(theta0,dt=1e-4):
    y=np.array([theta0,0.0])
    t=0.0
    #integrate until omega changes sign the 2nd time -> one full period
    crossings=0
    w_old=0.0
    while crossings<2:
        k1=f(y)
        k2=f(y+0.5*dt*k1)
        k3=f(y+0.5*dt*k2)
        k4=f(y+dt*k3)
        y=y+dt/6*(k1+2*k2+2*k3+k4)
        t+=dt
        if w_old!=0 and np.sign(y[1])!=np.sign(w_old):
            crossings+=1
        w_old=y[1]
    return t

T_rk4=np.array([rk4_period(a) for a in th0])

print(" amp   T_exact   T_series  T_rk4   err(%)")
for i in range(len(amps)):
    err=abs(T_rk4[i]-T_exact[i])/T_exact[i]*100
    print(f"{amps[i]:4d} {T_exact[i]:8.4f} {T_series[i]:8.4f} {T_rk4[i]:8.4f} {err:.2e}")

# at what amplitude is small angle approx off by more than 1%?
# (question 2c)
rel=(T_exact-T0)/T0
thresh=amps[rel>0.01][0]
print("small angle approx off by >1% above ~",thresh,"deg")

#part d) plot
plt.figure()
plt.plot(amps,T_exact/T0,'o-',label='exact')
plt.plot(amps,T_series/T0,'s--',label='series (2 terms)')
plt.plot(amps,T_rk4/T0,'x',label='RK4')
plt.axhline(1,color='k',lw=0.5)
plt.xlabel('amplitude (deg)')
plt.ylabel('T / T0')
plt.legend()
plt.title('HW5 #2 - pendulum period')
plt.savefig('hw5_p2.png')
#plt.show()
