"""# Loan repayment

Monthly annuity of a mortgage, with the first month's interest.
"""
principal = 250_000
annual_rate = 0.035
years = 25
months = years * 12
r = annual_rate / 12
payment = principal * r * (1 + r) ** months / ((1 + r) ** months - 1)
total_paid = payment * months
interest = total_paid - principal
first_interest = principal * r
balance = principal
balance -= payment - first_interest
if interest > 1e5:
    rate_note = "high"
cents = round(payment * 100)
tiny = 1e-7 * r
huge = 10 ** 20
overflow = 1e308 * 10
sum_ = 0.1 + 0.2
root = (-8) ** (1 / 3)
half = 2 ** -1
floor = 7 // -2
mod = -7 % 3
