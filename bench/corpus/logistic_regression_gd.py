# logistic regression from scratch, batch gradient descent
# dataset: breast cancer (sklearn) -- just for the ML seminar, not a benchmark
import numpy as np
import matplotlib.pyplot as plt
from sklearn.datasets import load_breast_cancer
from sklearn.model_selection import train_test_split

X, y = load_breast_cancer(return_X_y=True)
X_tr, X_te, y_tr, y_te = train_test_split(X, y, test_size=0.25, random_state=0, stratify=y)

# standardise with training statistics only
mu, sd = X_tr.mean(axis=0), X_tr.std(axis=0)
X_tr = (X_tr - mu) / sd
X_te = (X_te - mu) / sd

# bias column
X_tr = np.hstack([np.ones((X_tr.shape[0], 1)), X_tr])
X_te = np.hstack([np.ones((X_te.shape[0], 1)), X_te])

n, d = X_tr.shape
lr = 0.1            # learning rate
lam = 1e-2          # L2 penalty
n_epochs = 500
tol = 1e-7

w = np.zeros(d)


def sigmoid(z):
    return 1.0 / (1.0 + np.exp(-z))


def loss(w, X, y):
    p = sigmoid(X @ w)
    eps = 1e-12
    return -np.mean(y * np.log(p + eps) + (1 - y) * np.log(1 - p + eps)) + 0.5 * lam * w[1:] @ w[1:]


history = []
for epoch in range(n_epochs):
    p = sigmoid(X_tr @ w)
    grad = X_tr.T @ (p - y_tr) / n
    grad[1:] += lam * w[1:]          # do not regularise the bias
    w -= lr * grad
    history.append(loss(w, X_tr, y_tr))
    if epoch > 0 and abs(history[-2] - history[-1]) < tol:
        print(f"converged after {epoch} epochs")
        break

p_te = sigmoid(X_te @ w)
y_pred = (p_te >= 0.5).astype(int)

tp = np.sum((y_pred == 1) & (y_te == 1))
tn = np.sum((y_pred == 0) & (y_te == 0))
fp = np.sum((y_pred == 1) & (y_te == 0))
fn = np.sum((y_pred == 0) & (y_te == 1))

accuracy = (tp + tn) / len(y_te)
precision = tp / (tp + fp) if tp + fp > 0 else 0.0
recall = tp / (tp + fn)
f1 = 2 * precision * recall / (precision + recall)

print(f"test accuracy {accuracy:.3f}, precision {precision:.3f}, recall {recall:.3f}, F1 {f1:.3f}")
print("confusion matrix:\n", np.array([[tn, fp], [fn, tp]]))

top = np.argsort(-np.abs(w[1:]))[:5]
names = load_breast_cancer().feature_names
for j in top:
    print(f"  {names[j]:<25s} {w[j + 1]:+.3f}")

fig, ax = plt.subplots()
ax.plot(history)
ax.set_xlabel("epoch")
ax.set_ylabel("training loss")
ax.set_yscale("log")
fig.savefig("gd_loss.png")
