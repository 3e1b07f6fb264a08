// Keeps the support library non-empty while every helper lives in headers or builders.
