<%@ Language=VBScript %>
hello